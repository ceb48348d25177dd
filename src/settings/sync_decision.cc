#include "settings/sync_decision.h"

namespace Varn::Client::Settings {

SyncDecision DecideSync(const SyncFacts& facts) {
  using Step = SyncDecision::Step;
  using Exchange = SyncFacts::Exchange;
  switch (facts.exchange) {
    case Exchange::kNoPath:
      return {Step::kLoad};
    case Exchange::kFailed:
      return {Step::kFail, facts.failedStatus};
    case Exchange::kHashNotText:
      return {Step::kFail, kSyncBadAnswerStatus};
    case Exchange::kNotModified:
      return {Step::kTakeUnchanged};
    case Exchange::kCopy:
      break;
  }
  // An answer without a text is no copy at all; emptying the file for it would lose it.
  if (!facts.copyHasText) return {Step::kFail, kSyncBadAnswerStatus};
  // Changes of this player that never went up (a kill after a write, a failed upload).
  const bool unsent = facts.ownerModified && facts.ownerAccountId == facts.accountId;
  // The server has not moved since the copy this file started from: the file is newer.
  if (unsent && facts.copyTimestamp == facts.storedTimestamp) return {Step::kKeepLocal};
  if (unsent && !facts.copyEqualsLocal) return {Step::kKeepAndReplace};
  return {Step::kReplace};
}

}  // namespace Varn::Client::Settings
