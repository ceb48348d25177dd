// The decision of the synchronisation of one account file with the player-preferences service,
// apart from its effects: what the exchange with the service found, in, and what to do, out.
//
// A change is never dropped on the way: a modified file whose server copy has not moved is kept
// and uploaded later instead of being replaced, and when the server has moved on, the local bytes
// are kept beside the file before its copy replaces them.
#ifndef ZEK_SETTINGS_SYNC_DECISION_H_
#define ZEK_SETTINGS_SYNC_DECISION_H_

#include <cstdint>

namespace Varn::Client::Settings {

// What the exchange found, and what the plugin knows of the file's owner.
struct SyncFacts {
  enum class Exchange {
    kNoPath,       // the command line is unavailable: no file, no exchange
    kFailed,       // the hash or the download call failed with `failedStatus`
    kHashNotText,  // the hash answer is not a text
    kNotModified,  // the download answered 304: the file equals the server copy
    kCopy,         // the download answered a copy
  };
  Exchange exchange = Exchange::kNoPath;
  uint32_t failedStatus = 0;
  // kCopy: the answer holds a text, the text equals the file's, and the copy's timestamp.
  bool copyHasText = false;
  bool copyEqualsLocal = false;
  uint64_t copyTimestamp = 0;
  // The owner record: modified by `ownerAccountId` since the copy of `storedTimestamp`.
  bool ownerModified = false;
  uint64_t ownerAccountId = 0;
  uint64_t storedTimestamp = 0;
  // The account logged in now.
  uint64_t accountId = 0;
};

struct SyncDecision {
  enum class Step {
    kLoad,            // load the file as it is, nothing else
    kFail,            // warn with `status`, then owner-check and load what is on disk
    kTakeUnchanged,   // the file is this player's server copy: owner record, then load
    kKeepLocal,       // local changes on an unmoved server copy: keep them, load, upload later
    kReplace,         // write the server copy over the file, then owner record and load
    kKeepAndReplace,  // keep the unsent local bytes aside first, then as kReplace
  };
  Step step = Step::kLoad;
  uint32_t status = 0;  // kFail

  bool operator==(const SyncDecision&) const = default;
};

// The status a download is failed with when its answer does not hold a text.
inline constexpr uint32_t kSyncBadAnswerStatus = 502;

SyncDecision DecideSync(const SyncFacts& facts);

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_SYNC_DECISION_H_
