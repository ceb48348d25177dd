#include "host/services/stand_in_services.h"

#include <cstdio>
#include <utility>

#include "host/services/service_values.h"
#include "host/services/stand_in_routes.h"
#include "zek/service_arguments.h"

namespace Varn::Host {
namespace {

// These are the exact paths that the fixed-path handlers compare request.path against; any other
// path answers 404 before the method is looked at.
constexpr std::string_view kCommandLinePath = ZEK_COMMAND_LINE_ARGS_PATH;
constexpr std::string_view kInstallDirPath = ZEK_DATA_STORE_INSTALL_DIR_PATH;
constexpr std::string_view kSessionPath = ZEK_LOGIN_SESSION_PATH;
constexpr std::string_view kReadyPath = ZEK_PP_READY_PATH;
constexpr std::string_view kGameSettingsSave = ZEK_GAME_SETTINGS_SAVE_PATH;
constexpr std::string_view kPlatformConfigPath = ZEK_PLATFORM_CONFIG_PATH;

// Install and game settings each get a scope keyed by the captured name. Readiness, platform
// config and the session share kStateScope under fixed keys.
constexpr std::string_view kInstallSettingsScope = "install-settings";
constexpr std::string_view kReadyKey = "player-preferences-ready";
constexpr std::string_view kPlatformConfigKey = "platform-config";
constexpr std::string_view kGameSettingsScope = "game-settings";
constexpr std::string_view kUploadRateLimit = "UploadRateLimit";
// PlatformConfig's GET answers this under UploadRateLimit while nothing has been stored.
constexpr double kDefaultUploadRateLimit = 5.0;

// The order matters: a numeric state from 0 to 3 picks the name at that index, so 1 becomes
// SUCCEEDED.
constexpr const char* kSessionStates[] = {"IN_PROGRESS", "SUCCEEDED", "LOGGING_OUT", "ERROR"};
// These are the only categories GameSettings serves; any other captured name answers 404.
constexpr std::string_view kGameCategories[] = {"game-settings", "input-settings"};

ServiceAnswer NotFound(std::string_view what) {
  return ErrorAnswer(404, std::string(what) + " not found");
}

ServiceAnswer MethodNotAllowed(const ServiceRequest& request) {
  return ErrorAnswer(405, "Method not allowed on " + std::string(request.path));
}

// This is returned straight after a failed Put or Erase, before any Publish, so listeners never
// hear of a change that was not stored.
ServiceAnswer StoreFailed(const std::string& error) {
  return ErrorAnswer(500, "The host's store refused the write: " + error);
}

// Objects merge member by member, recursively; anything else replaces what was there.
void MergeInto(BindingProperty& target, const BindingProperty& patch) {
  // A patch that is not an object, or a target that is not yet one, replaces the target whole.
  // Merging {"a":{"b":1}} into {"a":{"c":2}} gives {"a":{"b":1,"c":2}}, while merging 3 into it
  // gives 3.
  if (patch.GetType() != BindingPropertyType::Structure ||
      target.GetType() != BindingPropertyType::Structure) {
    target = patch;
    return;
  }
  patch.ForEachMember([&](std::string_view key, const BindingProperty& value) {
    // Recursing on the target's field for each patch key gives the member-by-member merge; members
    // the patch lacks keep their values.
    MergeInto(target.Field(key), value);
  });
}

// A LoginSession with its state by name; ids must be non-negative integers.
bool NormaliseSession(const BindingProperty& body, BindingProperty& session, std::string& error) {
  if (body.GetType() != BindingPropertyType::Structure) {
    error =
        "A session is an object: {\"state\": \"SUCCEEDED\", \"profileId\": 7, "
        "\"accountId\": 42}";
    return false;
  }
  // The state may be a known name or its index. Unknown text leaves name empty, and the bound
  // check keeps the index inside kSessionStates.
  const BindingProperty& state = body.Find("state");
  std::string_view name;
  if (state.GetType() == BindingPropertyType::String) {
    for (const char* known : kSessionStates) {
      if (state.GetString() == known) name = known;
    }
  } else if (state.GetType() == BindingPropertyType::Unsigned && state.GetUnsigned() < 4) {
    name = kSessionStates[state.GetUnsigned()];
  }
  // Empty here means neither form matched, for example "DONE" or 4.
  if (name.empty()) {
    error = "\"state\" is one of IN_PROGRESS, SUCCEEDED, LOGGING_OUT, ERROR";
    return false;
  }
  // The stored session is rebuilt from nothing, so any body member other than state, the two ids
  // and authToken is dropped.
  session.MakeStructure();
  session.Field("state").SetString(name);
  // A missing id is stored as 0. A present id must be Unsigned; any other type refuses the whole
  // session.
  for (std::string_view id : {"profileId", "accountId"}) {
    const BindingProperty& value = body.Find(id);
    if (value.IsEmpty()) {
      session.Field(id).SetUnsigned(0);
    } else if (value.GetType() == BindingPropertyType::Unsigned) {
      session.Field(id).SetUnsigned(value.GetUnsigned());
    } else {
      error = "\"" + std::string(id) + "\" is a non-negative integer";
      return false;
    }
  }
  // authToken is copied as given, whatever its type, and only when the body has it.
  if (const BindingProperty* token = body.TryFind("authToken")) session.Field("authToken") = *token;
  return true;
}

}  // namespace

// cloud_ is built from publisher_, which works because publisher_ is declared before cloud_ and so
// is constructed first.
StandInServices::StandInServices(HostRuntime& runtime, ServiceStore& store, StandInConfig config)
    : runtime_(runtime),
      store_(store),
      config_(std::move(config)),
      publisher_(runtime),
      cloud_(store, publisher_) {}

void StandInServices::Register() {
  // This wraps a member-function pointer in a callable that captures this, so the services must
  // outlive any routing the runtime does to them.
  auto bind = [this](ServiceAnswer (StandInServices::*handler)(const ServiceRequest&)) {
    return [this, handler](const ServiceRequest& request) { return (this->*handler)(request); };
  };
  RegisterStandIn(runtime_, StandIn::kCommandLineArgs, bind(&StandInServices::CommandLineArgs));
  RegisterStandIn(runtime_, StandIn::kInstallDir, bind(&StandInServices::InstallDir));
  RegisterStandIn(runtime_, StandIn::kInstallSettings, bind(&StandInServices::InstallSettings));
  RegisterStandIn(runtime_, StandIn::kLoginSession, bind(&StandInServices::Session));
  RegisterStandIn(runtime_, StandIn::kReadiness, bind(&StandInServices::Readiness));
  RegisterStandIn(runtime_, StandIn::kGameSettings, bind(&StandInServices::GameSettings));
  RegisterStandIn(runtime_, StandIn::kPlatformConfig, bind(&StandInServices::PlatformConfig));
  RegisterStandIn(runtime_, StandIn::kTelemetry, bind(&StandInServices::Telemetry));
  cloud_.Register(runtime_);
}

ServiceAnswer StandInServices::CommandLineArgs(const ServiceRequest& request) {
  if (request.path != kCommandLinePath) return NotFound(request.path);
  if (request.method != PLUGIN_METHOD_GET) return MethodNotAllowed(request);
  BindingProperty list;
  list.MakeCollection();
  // The configured arguments are answered as a list in their order; none gives an empty list.
  for (const std::string& arg : config_.commandLineArgs) list.Append().SetString(arg);
  return ValueAnswer(std::move(list));
}

ServiceAnswer StandInServices::InstallDir(const ServiceRequest& request) {
  if (request.path != kInstallDirPath) return NotFound(request.path);
  if (request.method != PLUGIN_METHOD_GET) return MethodNotAllowed(request);
  BindingProperty dir;
  dir.SetString(config_.installDir);
  return ValueAnswer(std::move(dir));
}

ServiceAnswer StandInServices::InstallSettings(const ServiceRequest& request) {
  auto captures = MatchStandIn(StandIn::kInstallSettings, request.path);
  // The first capture is the setting's key; a match whose key is empty is treated as not found.
  if (!captures.has_value() || captures->front().empty()) return NotFound(request.path);
  std::string_view key = captures->front();
  if (request.method == PLUGIN_METHOD_GET) {
    std::optional<std::string> stored = store_.Get(kInstallSettingsScope, key);
    if (!stored.has_value()) return NotFound("Install setting \"" + std::string(key) + "\"");
    // Values are kept as JSON text and parsed again on every GET.
    return ValueAnswer(FromJson(*stored));
  }
  if (request.method != PLUGIN_METHOD_POST && request.method != PLUGIN_METHOD_PUT) {
    return MethodNotAllowed(request);
  }
  // A plugin sends the value as the argument ZEK_DATA_STORE_VALUE_ARGUMENT (or, as telemetry
  // does, its members as several arguments); an HTTP caller sends it as the body.
  BindingProperty value;
  ServiceAnswer refusal;
  // When RequestValue cannot produce a value, the answer it fills in is sent back as is.
  if (!RequestValue(request, ZEK_DATA_STORE_VALUE_ARGUMENT, value, refusal)) return refusal;
  // A plugin call may carry several named arguments, none of them the value argument, and no HTTP
  // body. In that case the whole argument object becomes the value, so arguments {a:1, b:2} store
  // {"a":1,"b":2}.
  bool from_members = request.arguments.GetType() == BindingPropertyType::Structure &&
                      request.arguments.Size() > 1 &&
                      request.arguments.TryFind(ZEK_DATA_STORE_VALUE_ARGUMENT) == nullptr &&
                      (request.raw == nullptr || request.raw->bodyLength == 0);
  if (from_members) value = request.arguments;
  // This is checked before Put so the event says Create for a new key and Update for a replaced
  // one.
  bool existed = store_.Get(kInstallSettingsScope, key).has_value();
  std::string error;
  if (!store_.Put(kInstallSettingsScope, key, ToJson(value), error)) return StoreFailed(error);
  publisher_.Publish(existed ? ResourceChange::kUpdate : ResourceChange::kCreate, request.path,
                     value);
  return NoContent();
}

ServiceAnswer StandInServices::Session(const ServiceRequest& request) {
  if (request.path != kSessionPath) return NotFound(request.path);
  // The session is read once, before the switch. GET answers it, PUT uses it to choose Create or
  // Update, and DELETE publishes it after erasing.
  std::optional<std::string> stored = store_.Get(kStateScope, kSessionKey);
  std::string error;
  switch (request.method) {
    case PLUGIN_METHOD_GET:
      if (!stored.has_value()) return NotFound("Login session");
      return ValueAnswer(FromJson(*stored));
    case PLUGIN_METHOD_PUT: {
      BindingProperty body;
      ServiceAnswer refusal;
      if (!RequestValue(request, "session", body, refusal)) return refusal;
      BindingProperty session;
      // Normalising before storing means a later GET returns the canonical form, such as state 1
      // as "SUCCEEDED" with missing ids as 0.
      if (!NormaliseSession(body, session, error)) return ErrorAnswer(400, error);
      if (!store_.Put(kStateScope, kSessionKey, ToJson(session), error)) return StoreFailed(error);
      publisher_.Publish(stored.has_value() ? ResourceChange::kUpdate : ResourceChange::kCreate,
                         kSessionPath, session);
      // PUT answers the normalised session, not the body that was sent.
      return ValueAnswer(std::move(session));
    }
    case PLUGIN_METHOD_DELETE:
      if (!stored.has_value()) return NotFound("Login session");
      if (!store_.Erase(kStateScope, kSessionKey, error)) return StoreFailed(error);
      // The Delete carries the session that ended, so that listeners that read the event as a
      // LoginSession still can.
      publisher_.Publish(ResourceChange::kDelete, kSessionPath, FromJson(*stored));
      return NoContent();
    default:
      return MethodNotAllowed(request);
  }
}

ServiceAnswer StandInServices::Readiness(const ServiceRequest& request) {
  if (request.path != kReadyPath) return NotFound(request.path);
  if (request.method == PLUGIN_METHOD_GET) {
    std::optional<std::string> stored = store_.Get(kStateScope, kReadyKey);
    BindingProperty ready;
    // With nothing stored the answer is false. Otherwise it is the stored value read by GetBool,
    // with false as the fallback.
    ready.SetBool(stored.has_value() && FromJson(*stored).GetBool(false));
    return ValueAnswer(std::move(ready));
  }
  if (request.method != PLUGIN_METHOD_PUT) return MethodNotAllowed(request);
  BindingProperty body;
  ServiceAnswer refusal;
  if (!RequestValue(request, "ready", body, refusal)) return refusal;
  // Only a JSON boolean is stored, so a GET reads back exactly what was PUT.
  if (body.GetType() != BindingPropertyType::Bool) {
    return ErrorAnswer(400, "Readiness is true or false");
  }
  std::string error;
  if (!store_.Put(kStateScope, kReadyKey, ToJson(body), error)) return StoreFailed(error);
  // This is published as Update every time, even for the first PUT.
  publisher_.Publish(ResourceChange::kUpdate, kReadyPath, body);
  return ValueAnswer(std::move(body));
}

ServiceAnswer StandInServices::GameSettings(const ServiceRequest& request) {
  // The save path accepts a POST and does nothing more, since every PATCH has already stored its
  // category.
  if (request.path == kGameSettingsSave) {
    if (request.method != PLUGIN_METHOD_POST) return MethodNotAllowed(request);
    return NoContent();
  }
  auto captures = MatchStandIn(StandIn::kGameSettings, request.path);
  // A failed match, or one with no captures, gives an empty category, which matches no known name.
  std::string_view category =
      captures.has_value() && !captures->empty() ? captures->front() : std::string_view();
  bool known = false;
  for (std::string_view name : kGameCategories) known = known || category == name;
  if (!known) return NotFound(request.path);
  std::optional<std::string> stored = store_.Get(kGameSettingsScope, category);
  // A category never written reads as an empty object, so GET answers {} and the first PATCH
  // merges into {}.
  BindingProperty value = stored.has_value() ? FromJson(*stored) : BindingProperty();
  if (value.IsEmpty()) value.MakeStructure();
  if (request.method == PLUGIN_METHOD_GET) return ValueAnswer(std::move(value));
  if (request.method != PLUGIN_METHOD_PATCH) return MethodNotAllowed(request);
  BindingProperty patch;
  ServiceAnswer refusal;
  if (!RequestValue(request, ZEK_GAME_SETTINGS_VALUE_ARGUMENT, patch, refusal)) {
    return refusal;
  }
  // The merged whole is stored, published and answered, not the patch alone.
  MergeInto(value, patch);
  std::string error;
  if (!store_.Put(kGameSettingsScope, category, ToJson(value), error)) return StoreFailed(error);
  publisher_.Publish(ResourceChange::kUpdate, request.path, value);
  return ValueAnswer(std::move(value));
}

ServiceAnswer StandInServices::PlatformConfig(const ServiceRequest& request) {
  if (request.path != kPlatformConfigPath) return NotFound(request.path);
  std::optional<std::string> stored = store_.Get(kStateScope, kPlatformConfigKey);
  if (request.method == PLUGIN_METHOD_GET) {
    // Without a stored value, GET answers {"UploadRateLimit": 5.0}; that default is never written
    // to the store.
    if (stored.has_value()) return ValueAnswer(FromJson(*stored));
    BindingProperty defaults;
    defaults.Field(kUploadRateLimit).SetFloat(kDefaultUploadRateLimit);
    return ValueAnswer(std::move(defaults));
  }
  if (request.method != PLUGIN_METHOD_PUT) return MethodNotAllowed(request);
  BindingProperty body;
  ServiceAnswer refusal;
  if (!RequestValue(request, "value", body, refusal)) return refusal;
  // Only objects are accepted, and a PUT replaces the stored config whole rather than merging into
  // it.
  if (body.GetType() != BindingPropertyType::Structure) {
    return ErrorAnswer(400, "The namespace's value is an object, e.g. {\"UploadRateLimit\": 5.0}");
  }
  std::string error;
  if (!store_.Put(kStateScope, kPlatformConfigKey, ToJson(body), error)) {
    return StoreFailed(error);
  }
  publisher_.Publish(ResourceChange::kUpdate, kPlatformConfigPath, body);
  return ValueAnswer(std::move(body));
}

ServiceAnswer StandInServices::Telemetry(const ServiceRequest& request) {
  auto captures = MatchStandIn(StandIn::kTelemetry, request.path);
  // The event name capture is required, and the method is checked after it, so a path without a
  // name answers 404 for any method.
  if (!captures.has_value() || captures->front().empty()) return NotFound(request.path);
  std::string_view name = captures->front();
  if (request.method != PLUGIN_METHOD_POST) return MethodNotAllowed(request);
  // The plugin sends the payload's members as named arguments; an HTTP caller as a JSON body.
  BindingProperty fields = request.arguments;
  if (request.raw != nullptr && request.raw->bodyLength != 0) {
    ServiceAnswer refusal;
    if (!RequestValue(request, "", fields, refusal)) return refusal;
  }
  // Each event becomes one line of the form {"name":…,"time":<milliseconds>,"fields":…} followed
  // by a newline.
  BindingProperty line;
  line.Field("name").SetString(name);
  line.Field("time").SetUnsigned(NowMilliseconds());
  line.Field("fields") = fields;
  std::string text = ToJson(line) + "\n";
  // The file is opened in append mode for every event, so earlier lines stay and no handle is held
  // between calls.
  FILE* file = std::fopen(config_.telemetryPath.c_str(), "a");
  if (file == nullptr) return ErrorAnswer(500, "Cannot open " + config_.telemetryPath);
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose runs even after a short write, and a failed close also counts as a failed append.
  written = std::fclose(file) == 0 && written;
  if (!written) return ErrorAnswer(500, "Cannot append to " + config_.telemetryPath);
  return NoContent();
}

}  // namespace Varn::Host
