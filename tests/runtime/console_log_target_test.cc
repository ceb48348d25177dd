/*
 * Checks the three built-in console targets that the logger fixture provides: their fixed names,
 * patterns, minimum level and category masks, then what each one lets through. Standard output and
 * standard error are captured around Log calls, which checks both filtering and the expanded line.
 * The debugger target is judged only by what Offer returns for a record built by hand.
 */
#include "runtime/console_log_target.h"

#include <gtest/gtest.h>

#include <string>

#include "recording_log_target.h"
#include "runtime/log_category_table.h"
#include "this_program.h"

namespace Varn {
namespace {

class ConsoleLogTargetTest : public LoggerFixture {};

TEST_F(ConsoleLogTargetTest, BuiltInSettings) {
  struct Case {
    LogTarget* target;
    std::string_view name;
    std::string_view pattern;
    uint64_t included;
    uint64_t excluded;
  };
  // StdErr and the debugger target share one pattern and include debug records, but only StdErr
  // excludes general ones. StdOut prints the bare message.
  const Case cases[] = {
      {&logger().StdErrTarget(), "StdErrLogTarget", "#E(#T): #L| #M", kCategoryDbg, kCategoryGen},
      {&logger().StdOutTarget(), "StdOutLogTarget", "#M", kCategoryGen, kCategoryDbg},
      {&logger().DebuggerTarget(), "DebuggerConsoleLogTarget", "#E(#T): #L| #M", kCategoryDbg, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.target->Name(), c.name);
    EXPECT_EQ(c.target->Pattern(), c.pattern);
    EXPECT_EQ(c.target->MinimumLevel(), 1);
    EXPECT_EQ(c.target->IncludedCategories(), c.included);
    EXPECT_EQ(c.target->ExcludedCategories(), c.excluded);
  }
}

TEST_F(ConsoleLogTargetTest, StandardOutputTakesGeneralAndUncategorisedRecordsOnly) {
  logger().StdOutTarget().Attach();
  // Auto flush makes each record reach the capture before GetCapturedStdout reads it.
  logger().StdOutTarget().SetAutoFlush(true);
  struct Case {
    int32_t level;
    uint64_t mask;
    const char* message;
    bool written;
  };
  // The level-0 case falls below the target minimum of 1. Any record with the debug bit is dropped
  // even when it also has the general bit, and a network-only record is not in the included mask.
  const Case cases[] = {
      {1, 0, "uncategorised warning", true},
      {2, kCategoryGen, "general error", true},
      {3, 0, "always", true},
      {0, 0, "info: below the minimum", false},
      {2, kCategoryDbg, "debug", false},
      {2, kCategoryDbg | kCategoryGen, "both", false},
      {2, kCategoryNet, "network", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The logger's own minimum is reset to 0 on every pass, so the target's settings decide each
    // case.
    logger().SetMinimumLevel(0);
    testing::internal::CaptureStdout();
    Log(c.level, static_cast<uint32_t>(c.mask), 0, "%s", c.message);
    std::string out = testing::internal::GetCapturedStdout();
    // With pattern "#M", a kept record prints as its message plus one line feed.
    EXPECT_EQ(out, c.written ? std::string(c.message) + "\n" : "");
  }
}

TEST_F(ConsoleLogTargetTest, StandardErrorWritesTheExpandedLine) {
  logger().StdErrTarget().Attach();
  testing::internal::CaptureStderr();
  Log(kLogError, static_cast<uint32_t>(kCategoryDbg), 0, "broken %d", 3);
  Log(kLogError, static_cast<uint32_t>(kCategoryGen), 0, "general: excluded");
  std::string err = testing::internal::GetCapturedStderr();
  // rfind with position 0 only matches at the start, so the line must open with "#E(" expanded.
  EXPECT_EQ(err.rfind(std::string(kThisProgram) + "(", 0), 0u) << err;
  // The level name is padded to six characters, so ERROR gains a leading space after the pattern's
  // own space.
  EXPECT_NE(err.find("):  ERROR| broken 3\n"), std::string::npos) << err;
  // General records are excluded from standard error, so nothing of the second call may appear.
  EXPECT_EQ(err.find("general"), std::string::npos) << err;
}

TEST_F(ConsoleLogTargetTest, DebuggerTargetAttachesAndFiltersThoughItWritesNowhere) {
  LogTarget& debugger = logger().DebuggerTarget();
  debugger.Attach();
  // Attach registers the target under its name, where FindAttached returns the same object.
  EXPECT_EQ(logger().FindAttached("DebuggerConsoleLogTarget"), &debugger);
  LogRecord record;
  record.time = FixedTime();
  record.level = kLogError;
  record.categoryLow = static_cast<uint32_t>(kCategoryDbg);
  record.categoryHigh = 0;
  std::snprintf(record.message, sizeof(record.message), "to the debugger");
  EXPECT_TRUE(debugger.Offer(record));
  record.categoryLow = static_cast<uint32_t>(kCategoryNet);
  // Network is outside the debugger target's included mask, so the same record is refused.
  EXPECT_FALSE(debugger.Offer(record));
}

}  // namespace
}  // namespace Varn
