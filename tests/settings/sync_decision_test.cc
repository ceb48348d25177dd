/*
 * Checks DecideSync, which turns the facts gathered from one exchange with the settings service
 * into a single step and, for a failure, a status. Copy builds facts for a copy the service
 * answered, and Exchanged builds facts for every other finding. Each row gives the expected step,
 * and its status is compared too, which is zero where a row names none.
 */
#include "settings/sync_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace Varn::Client::Settings {
namespace {

using Exchange = SyncFacts::Exchange;
using Step = SyncDecision::Step;

// Unsent changes count as this player's only when ownerAccountId equals accountId, and
// kOtherPlayer is there to break that equality.
constexpr uint64_t kPlayer = 7;
constexpr uint64_t kOtherPlayer = 9;

// A copy answered by the service, for the player logged in, whose file started from the copy of
// timestamp 100.
SyncFacts Copy(bool has_text, bool equals_local, uint64_t copy_timestamp, bool modified,
               uint64_t owner) {
  SyncFacts facts;
  facts.exchange = Exchange::kCopy;
  facts.copyHasText = has_text;
  facts.copyEqualsLocal = equals_local;
  facts.copyTimestamp = copy_timestamp;
  facts.ownerModified = modified;
  facts.ownerAccountId = owner;
  // The file started from the copy at 100, so a copy timestamp of 100 means the server has not
  // moved and 200 means it has.
  facts.storedTimestamp = 100;
  facts.accountId = kPlayer;
  return facts;
}

SyncFacts Exchanged(Exchange exchange, uint32_t status = 0) {
  SyncFacts facts;
  facts.exchange = exchange;
  facts.failedStatus = status;
  // Unsent changes of this player must not matter once the exchange itself decided.
  facts.ownerModified = true;
  facts.ownerAccountId = kPlayer;
  facts.accountId = kPlayer;
  return facts;
}

TEST(SyncDecisionTest, EachFindingOfTheExchangeLeadsToItsStep) {
  struct Case {
    std::string name;
    SyncFacts facts;
    SyncDecision expected;
  };
  // A copy without text fails with 502 whatever else is set. With text, kKeepAndReplace comes only
  // when this player has unsent changes, the server moved past 100 and the texts differ.
  const Case cases[] = {
      {"no path: load only", Exchanged(Exchange::kNoPath), {Step::kLoad}},
      {"hash or download failed: its status",
       Exchanged(Exchange::kFailed, 503),
       {Step::kFail, 503}},
      {"hash answer not a text", Exchanged(Exchange::kHashNotText), {Step::kFail, 502}},
      {"304: the file is the server copy",
       Exchanged(Exchange::kNotModified),
       {Step::kTakeUnchanged}},
      {"copy without a text is no copy",
       Copy(false, false, 200, false, kPlayer),
       {Step::kFail, 502}},
      {"copy without a text, even with unsent changes",
       Copy(false, false, 100, true, kPlayer),
       {Step::kFail, 502}},
      {"nothing unsent: the copy replaces the file",
       Copy(true, false, 200, false, kPlayer),
       {Step::kReplace}},
      {"nothing unsent, same timestamp: still replaced",
       Copy(true, false, 100, false, kPlayer),
       {Step::kReplace}},
      {"unsent, server unmoved: the file is newer",
       Copy(true, false, 100, true, kPlayer),
       {Step::kKeepLocal}},
      {"unsent, server moved, texts differ: keep aside first",
       Copy(true, false, 200, true, kPlayer),
       {Step::kKeepAndReplace}},
      {"unsent, server moved, same text: nothing to keep",
       Copy(true, true, 200, true, kPlayer),
       {Step::kReplace}},
      {"modified by another player: not this player's changes",
       Copy(true, false, 100, true, kOtherPlayer),
       {Step::kReplace}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SyncDecision decision = DecideSync(c.facts);
    // The steps compare as integers, so a mismatch prints as a number.
    EXPECT_EQ(static_cast<int>(decision.step), static_cast<int>(c.expected.step));
    EXPECT_EQ(decision.status, c.expected.status);
  }
}

}  // namespace
}  // namespace Varn::Client::Settings
