#include "host/services/stand_in_routes.h"

#include <utility>

#include "host/runtime/path_template.h"
#include "zek/service_arguments.h"

namespace Varn::Host {
namespace {

// Short names for the method codes keep the table rows compact.
constexpr uint32_t kGet = PLUGIN_METHOD_GET;
constexpr uint32_t kPut = PLUGIN_METHOD_PUT;
constexpr uint32_t kPost = PLUGIN_METHOD_POST;
constexpr uint32_t kPatch = PLUGIN_METHOD_PATCH;
constexpr uint32_t kDelete = PLUGIN_METHOD_DELETE;

// Adjacent string literals such as ZEK_GAME_SETTINGS_PATH "{category}" are joined at compile time
// into one template. The rows of one service need not be adjacent, but their order matters:
// MatchStandIn returns the first template of the service that matches. The query fields stay empty
// except in the GetCloudPreference row.
constexpr StandInRoute kRoutes[] = {
    {StandIn::kCommandLineArgs,
     {kGet,
      ZEK_COMMAND_LINE_ARGS_PATH,
      "GetCommandLineArgs",
      "The host's --name=value arguments",
      {},
      "StringList"}},
    {StandIn::kInstallDir,
     {kGet,
      ZEK_DATA_STORE_INSTALL_DIR_PATH,
      "GetInstallDir",
      "The installation directory",
      {},
      "string"}},
    {StandIn::kInstallSettings,
     {kGet,
      ZEK_DATA_STORE_INSTALL_SETTINGS_PATH "{key}",
      "GetInstallSetting",
      "A stored install setting (404 when absent)",
      {},
      "*"}},
    {StandIn::kInstallSettings,
     {kPost,
      ZEK_DATA_STORE_INSTALL_SETTINGS_PATH "{key}",
      "PostInstallSetting",
      "Stores an install setting",
      "*",
      {}}},
    {StandIn::kLoginSession,
     {kGet,
      ZEK_LOGIN_SESSION_PATH,
      "GetLoginSession",
      "The login session (404 when logged out)",
      {},
      "LoginSessionBody"}},
    {StandIn::kLoginSession,
     {kPut, ZEK_LOGIN_SESSION_PATH, "PutLoginSession", "Logs in (Create, then Update events)",
      "LoginSessionBody", "LoginSessionBody"}},
    {StandIn::kLoginSession,
     {kDelete, ZEK_LOGIN_SESSION_PATH, "DeleteLoginSession", "Logs out (a Delete event)", {}, {}}},
    {StandIn::kReadiness,
     {kGet,
      ZEK_PP_READY_PATH,
      "GetPlayerPreferencesReady",
      "Whether the player-preferences service is ready",
      {},
      "boolean"}},
    {StandIn::kReadiness,
     {kPut, ZEK_PP_READY_PATH, "PutPlayerPreferencesReady",
      "Marks the service ready or not (an Update event)", "boolean", "boolean"}},
    {StandIn::kHash,
     {kPost, ZEK_PP_HASH_PATH, "PostPreferenceHash", "The SHA-256 of a file text", "string",
      "string"}},
    {StandIn::kPreference,
     {kGet,
      ZEK_PP_PREFERENCE_PATH "/{ppType}",
      "GetCloudPreference",
      "The session account's copy (304 when ?hash= matches, 404 when none)",
      {},
      "CloudCopy",
      ZEK_PP_DOWNLOAD_HASH_ARGUMENT,
      "the hash of the caller's copy"}},
    {StandIn::kPreference,
     {kPut, ZEK_PP_PREFERENCE_PATH, "PutCloudPreference", "Uploads the session account's copy",
      "PreferenceUpload", "CloudCopy"}},
    {StandIn::kGameSettings,
     {kPost,
      ZEK_GAME_SETTINGS_SAVE_PATH,
      "PostGameSettingsSave",
      "Saves the game settings",
      {},
      {}}},
    {StandIn::kGameSettings,
     {kGet,
      ZEK_GAME_SETTINGS_PATH "{category}",
      "GetGameSettings",
      "game-settings or input-settings",
      {},
      "object"}},
    {StandIn::kGameSettings,
     {kPatch, ZEK_GAME_SETTINGS_PATH "{category}", "PatchGameSettings",
      "Merges into game-settings or input-settings (an Update event)", "object", "object"}},
    {StandIn::kPlatformConfig,
     {kGet, ZEK_PLATFORM_CONFIG_PATH, "GetQevSettings", "The QevSettings namespace", {}, "object"}},
    {StandIn::kPlatformConfig,
     {kPut, ZEK_PLATFORM_CONFIG_PATH, "PutQevSettings",
      "Replaces the QevSettings namespace (an Update event)", "object", "object"}},
    {StandIn::kTelemetry,
     {kPost,
      ZEK_TELEMETRY_EVENTS_PATH "{name}",
      "PostTelemetryEvent",
      "Appends the event to telemetry.jsonl",
      "object",
      {}}},
    {StandIn::kOperatorCloud,
     {kGet,
      "/host/v1/cloud/{accountId}/{ppType}",
      "GetHostCloudCopy",
      "An account's cloud copy (404 when none)",
      {},
      "CloudCopy"}},
    {StandIn::kOperatorCloud,
     {kPut, "/host/v1/cloud/{accountId}/{ppType}", "PutHostCloudCopy",
      "Seeds a cloud copy as another machine's upload", "CloudSeed", "CloudCopy"}},
    {StandIn::kFaults,
     {kGet, "/host/v1/faults", "GetHostFaults", "The faults in force", {}, "Faults"}},
    {StandIn::kFaults,
     {kPut, "/host/v1/faults", "PutHostFaults", "Takes the player-preferences service up or down",
      "Faults", "Faults"}},
};

// Each route's template, split once.
const std::vector<PathTemplate>& Templates() {
  // A function-local static is initialized once, and C++ makes that initialization thread-safe.
  static const std::vector<PathTemplate> templates = [] {
    std::vector<PathTemplate> out;
    for (const StandInRoute& row : kRoutes) out.emplace_back(row.route.pathTemplate);
    return out;
  }();
  return templates;
}

// The literal text before a template's first capture.
std::string_view LiteralPrefix(std::string_view path_template) {
  // With no '{', find returns npos and substr keeps the whole text: "/host/v1/faults" stays whole,
  // while "/host/v1/cloud/{accountId}/{ppType}" gives "/host/v1/cloud/".
  return path_template.substr(0, path_template.find('{'));
}

}  // namespace

// The span views the static table and stays valid for the whole program.
std::span<const StandInRoute> StandInRoutes() { return kRoutes; }

void RegisterStandIn(HostRuntime& runtime, StandIn service, ServiceHandler handler) {
  // The shortest literal prefix of the service's templates covers every one of its paths.
  std::optional<std::string_view> prefix;
  for (const StandInRoute& row : kRoutes) {
    if (row.service != service) continue;
    std::string_view literal = LiteralPrefix(row.route.pathTemplate);
    if (!prefix.has_value() || literal.size() < prefix->size()) prefix = literal;
  }
  // A service with no row in the table gets no handler.
  if (prefix.has_value()) runtime.AddService(0, std::string(*prefix), std::move(handler));
}

// Match clears captures before each try, so the reused vector holds only the captures of the row
// that matched.
std::optional<std::vector<std::string_view>> MatchStandIn(StandIn service, std::string_view path) {
  const std::vector<PathTemplate>& templates = Templates();
  std::vector<std::string_view> captures;
  for (size_t i = 0; i < std::size(kRoutes); ++i) {
    // The templates are tried in table order, and a row of another service is skipped without
    // matching.
    if (kRoutes[i].service == service && templates[i].Match(path, captures)) return captures;
  }
  return std::nullopt;
}

}  // namespace Varn::Host
