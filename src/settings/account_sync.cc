#include "settings/account_sync.h"

#include <cmath>
#include <vector>

#include "binding/file_system.h"
#include "runtime/log_record.h"
#include "runtime/logger.h"
#include "settings/player_preference_record.h"
#include "settings/settings_log.h"
#include "zek/service_arguments.h"

namespace Varn::Client::Settings {
namespace {

constexpr std::string_view kUploadTimerName = "zek-settings.check_upload";
constexpr std::string_view kUploadRateLimitKey = "UploadRateLimit";
// The shortest period between upload ticks, whatever the platform configuration says.
constexpr double kMinimumUploadPeriod = 5.0;
constexpr uint32_t kNotModified = 304;
constexpr std::string_view kUnsyncedSuffix = ".unsynced";

constexpr const char* kServiceDisabled = "player-preference service is disabled";
constexpr const char* kServerReturned = "%s, player-preference server returned %d";
constexpr const char* kKeptLocal =
    "%s: local changes were not uploaded yet and the server copy has not changed since; the "
    "local file is kept and will be uploaded";
constexpr const char* kKeptUnsynced =
    "%s: local changes were not uploaded and the server has a newer copy; the local file is kept "
    "as \"%s\"";
constexpr const char* kUnsyncedFailed =
    "%s: local changes were not uploaded and the server has a newer copy, but keeping them as "
    "\"%s\" failed - %s; the local file is kept";
constexpr const char* kDownloadWriteFailed =
    "Failed to write downloaded preferences file: \"%s\" - %s.";

}  // namespace

AccountSync::AccountSync(PluginBase& frame, PreferenceTypeRegistry& registry,
                         PreferencePaths& paths, PreferenceStore& store, State state)
    : frame_(frame),
      registry_(registry),
      paths_(paths),
      store_(store),
      state_(state),
      reset_(frame, registry, paths, store, state.loginSession),
      uploader_(frame, registry, paths, store,
                {state.ppServiceReady, state.gameSettingsSavePending, state.loginSession}) {}

void AccountSync::OnLoginSessionEvent(
    const TypedResourceEvent<std::optional<Api::LoginSession>>& event) {
  const uint64_t before = state_.loginSession.accountId;
  // Nobody is logged in after a Delete, whatever it carries: the default record, so that account
  // operations find no account.
  state_.loginSession = event.eventType == PluginResourceEventType::Delete || !event.data
                            ? Api::LoginSession()
                            : *event.data;
  const uint64_t now = state_.loginSession.accountId;
  // When another player logs in, the files in memory are the previous player's until this
  // one's account phase has run: a write before then would save them under the new account (and
  // upload them to its server copy). A logout keeps them, as it keeps everything else.
  if (now != 0 && now != before) store_.ForgetLoadedAccountTypes();
}

void AccountSync::OnPlayerPreferencesReadyEvent(
    const TypedResourceEvent<std::optional<bool>>& event) {
  // A Delete without a bool is the service going away: it is not ready any more.
  state_.ppServiceReady = event.data.value_or(false);
  // The value fetched at subscription arrives as Create and must not start anything: only the
  // service's own announcement does.
  if (event.eventType == PluginResourceEventType::Update) StartAccount();
}

void AccountSync::OnPlatformConfigEvent(const PluginResourceEvent& event) {
  if (event.eventType != PluginResourceEventType::Create &&
      event.eventType != PluginResourceEventType::Update) {
    return;
  }
  // Only a Float counts; an integer, like any other kind, reads as 0.0 and so as the floor. A
  // period that is not a finite number would make the timer spin or never tick.
  double period = event.data.Find(kUploadRateLimitKey).GetFloat(0.0);
  state_.uploadRateLimit =
      std::isfinite(period) && period >= kMinimumUploadPeriod ? period : kMinimumUploadPeriod;
}

void AccountSync::StartAccount() {
  const Api::LoginSession& session = state_.loginSession;
  if (session.state != Api::LoginSessionState::kSucceeded || session.accountId == 0 ||
      session.profileId == 0) {
    return;
  }
  // The walk calls out to services and loads files, which may touch the registry: take the keys
  // first.
  const std::vector<std::string> types = registry_.Types();
  uploader_.ForgetFailures();

  if (state_.ppServiceReady) {
    for (const std::string& ppType : types) SyncPreferenceType(ppType);
    frame_.SetTimer(kUploadTimerName, state_.uploadRateLimit, [this] { OnCheckUploadTimer(); });
    return;
  }
  Log(kLogWarning, kSettingsLogCategory, 0, "%s", kServiceDisabled);
  for (const std::string& ppType : types) {
    reset_.LoadAfterOwnerCheck(ppType);
    if (PreferenceType* type = registry_.Find(ppType)) type->initialised = true;
  }
}

void AccountSync::OnCheckUploadTimer() {
  if (!state_.skipNextUpload)
    (void)uploader_.UploadModifiedPreferences(PreferenceUploader::Pass::kTick);
  state_.skipNextUpload = false;
}

void AccountSync::Stop() {
  frame_.KillTimer(kUploadTimerName);
  // The last pass sends every modified type even right after a write: the quiet period protects
  // the service from bursts, and there is no later tick to wait for.
  (void)uploader_.UploadModifiedPreferences(PreferenceUploader::Pass::kStop);
  state_.skipNextUpload = false;
}

void AccountSync::SyncPreferenceType(std::string_view ppType) {
  std::optional<std::string> path = paths_.PreferenceFilePath(ppType);
  std::string local;
  std::string copy;
  SyncFacts facts;
  if (path) {
    // A missing or unreadable file is the empty text.
    if (!ReadWholeFile(*path, local).IsOk()) local.clear();
    facts = Exchange(ppType, local, copy);
  }
  ApplySync(ppType, facts, DecideSync(facts), path.value_or(std::string()), local, copy);
}

SyncFacts AccountSync::Exchange(std::string_view ppType, const std::string& local,
                                std::string& copy) {
  SyncFacts facts;
  CallResult hash = frame_.CallFunction(PLUGIN_METHOD_POST, ZEK_PP_HASH_PATH,
                                        {LentTextArg(ZEK_PP_HASH_TEXT_ARGUMENT, local)});
  if (hash.error) {
    facts.exchange = SyncFacts::Exchange::kFailed;
    facts.failedStatus = hash.status;
    return facts;
  }
  if (hash.value.GetType() != BindingPropertyType::String) {
    facts.exchange = SyncFacts::Exchange::kHashNotText;
    return facts;
  }
  CallResult download = frame_.CallFunction(
      PLUGIN_METHOD_GET, std::string(ZEK_PP_PREFERENCE_PATH "/") + std::string(ppType),
      {Arg(ZEK_PP_DOWNLOAD_HASH_ARGUMENT, std::string(hash.value.GetString()))});
  // The owner record as it stands once both answers are in.
  if (const PreferenceType* type = registry_.Find(ppType)) {
    facts.ownerModified = type->owner.modified;
    facts.ownerAccountId = type->owner.accountId;
    facts.storedTimestamp = type->owner.timestamp;
  }
  facts.accountId = state_.loginSession.accountId;
  if (download.error) {
    facts.exchange = download.status == kNotModified ? SyncFacts::Exchange::kNotModified
                                                     : SyncFacts::Exchange::kFailed;
    facts.failedStatus = download.status;
    return facts;
  }
  facts.exchange = SyncFacts::Exchange::kCopy;
  const BindingProperty& text = RecordText(download.value);
  facts.copyHasText = text.GetType() == BindingPropertyType::String;
  if (facts.copyHasText) {
    copy = text.GetString();
    facts.copyEqualsLocal = copy == local;
  }
  facts.copyTimestamp = RecordTimestamp(download.value);
  return facts;
}

void AccountSync::ApplySync(std::string_view ppType, const SyncFacts& facts,
                            const SyncDecision& decision, const std::string& path,
                            const std::string& local, const std::string& copy) {
  using Step = SyncDecision::Step;
  const std::string type(ppType);
  switch (decision.step) {
    case Step::kLoad:
      store_.LoadAccountPreferences(ppType);
      return;
    case Step::kFail:
      Log(kLogWarning, kSettingsLogCategory, 0, kServerReturned, type.c_str(),
          static_cast<int>(decision.status));
      reset_.LoadAfterOwnerCheck(ppType);
      return;
    case Step::kTakeUnchanged:
      // The file equals the server copy: it is this player's now, with nothing left to upload.
      registry_.SetOwner(ppType, state_.loginSession.accountId, facts.storedTimestamp, false);
      store_.LoadAccountPreferences(ppType);
      return;
    case Step::kKeepLocal:
      // It stays modified, so the first tick uploads it.
      Log(kLogInfo, kSettingsLogCategory, 0, kKeptLocal, type.c_str());
      store_.LoadAccountPreferences(ppType);
      return;
    case Step::kKeepAndReplace: {
      const std::string kept = path + std::string(kUnsyncedSuffix);
      FileStatus copied = WriteFileAtomically(kept, local);
      if (!copied.IsOk()) {
        // Without the copy the download would destroy the only record of the changes.
        Log(kLogError, kSettingsLogCategory, 0, kUnsyncedFailed, type.c_str(), kept.c_str(),
            copied.Message().c_str());
        store_.LoadAccountPreferences(ppType);
        return;
      }
      Log(kLogWarning, kSettingsLogCategory, 0, kKeptUnsynced, type.c_str(), kept.c_str());
      break;
    }
    case Step::kReplace:
      break;
  }
  (void)CreateParentFolders(path);
  FileStatus written = WriteFileAtomically(path, copy);
  if (!written.IsOk()) {
    // The old bytes are still whole; they are not the server copy, so they are treated as what
    // they are: a local file that may belong to someone else.
    Log(kLogError, kSettingsLogCategory, 0, kDownloadWriteFailed, path.c_str(),
        written.Message().c_str());
    reset_.LoadAfterOwnerCheck(ppType);
    return;
  }
  LogWriteWarning(written);
  registry_.SetOwner(ppType, state_.loginSession.accountId, facts.copyTimestamp, false);
  store_.LoadAccountPreferences(ppType);
}

}  // namespace Varn::Client::Settings
