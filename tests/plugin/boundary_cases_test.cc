// The plugin frame's reading of the boundary against the table the host runtime is also run
// against (tests/boundary_cases.json).
#include "tests/support/boundary_cases.h"

#include <gtest/gtest.h>

#include "plugin/query_string.h"
#include "plugin/resource_event_name.h"
#include "plugin/route_pattern.h"
#include "plugin/route_table.h"

namespace Varn {
namespace {

using Testing::BoundaryCases;

// Loads the shared table before each test. A load error fails that test in `SetUp`.
class PluginBoundaryTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Failure is reported only through `error`. An empty error means the table loaded.
    cases_ = Testing::LoadBoundaryCases(error);
    ASSERT_TRUE(error.empty()) << error;
  }

  BoundaryCases cases_;
};

TEST_F(PluginBoundaryTest, MatchesPathsAndCaptures) {
  // A case without captures expects no match. A case with captures expects exactly those texts, in
  // order.
  for (const Testing::PathCase& c : cases_.paths) {
    SCOPED_TRACE(c.pathTemplate + " on " + c.path + ": " + c.why);
    std::vector<std::string_view> captures;
    bool matched = RoutePattern(c.pathTemplate).Match(c.path, captures);
    ASSERT_EQ(matched, c.captures.has_value());
    // Captures are compared only when the template matched.
    if (!matched) continue;
    EXPECT_EQ(std::vector<std::string>(captures.begin(), captures.end()), *c.captures);
  }
}

TEST_F(PluginBoundaryTest, SplitsQueries) {
  for (const Testing::QueryCase& c : cases_.queries) {
    SCOPED_TRACE(c.target + ": " + c.why);
    // The target is split into its path and its raw query. The query is then split into its pairs
    // and compared.
    auto [path, query] = SplitPathAndQuery(c.target);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(SplitQuery(query), c.pairs);
  }
}

// Through Dispatch, which reads the raw method code of the request record.
TEST_F(PluginBoundaryTest, AcceptsMethods) {
  for (const Testing::MethodCase& c : cases_.methods) {
    SCOPED_TRACE(std::to_string(c.functionMethod) + " '" + c.callName + "' <- " +
                 std::to_string(c.requestMethod) + ": " + c.why);
    // A fresh table holds one route on "/p" for each case. Its handler always answers "served", so
    // only acceptance of the method and function name varies.
    RouteTable table;
    table.Add(c.functionMethod, "/p", c.callName, {},
              [](RouteContext&, const std::vector<RouteParameter>&,
                 std::span<const BindingProperty* const>,
                 BindingProperty& result) { result.SetString("served"); });
    PluginRequest request{};
    request.method = c.requestMethod;
    request.path = "/p";
    // The request names no function when the case gives none.
    request.functionName = c.functionName ? c.functionName->c_str() : nullptr;
    PluginResponse response{};
    table.Dispatch(&response, &request, nullptr);
    // Acceptance is read from the result's failed flag. The status is printed when a case
    // disagrees.
    EXPECT_EQ(response.result.failed == 0, c.accepted) << response.status;
    // Frees what `Dispatch` put in the response.
    response.release(&response);
  }
}

TEST_F(PluginBoundaryTest, NamesEvents) {
  for (const Testing::EventCase& c : cases_.events) {
    SCOPED_TRACE(c.path + ": " + c.why);
    EXPECT_EQ(ResourceEventName(c.path), c.name);
  }
  for (const Testing::WildcardCase& c : cases_.wildcards) {
    SCOPED_TRACE(c.pattern + " ~ " + c.name + ": " + c.why);
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches);
  }
}

TEST_F(PluginBoundaryTest, ChoosesAmongMatchingFunctions) {
  for (const Testing::ChoiceCase& c : cases_.choices) {
    SCOPED_TRACE(c.path + ": " + c.why);
    // Routes are added in case order without handlers, so a function's index is its position in
    // the case's list.
    RouteTable table;
    for (const Testing::RouteCase& route : c.routes) {
      table.Add(route.method, route.pathTemplate, "", {}, nullptr);
    }
    std::vector<std::string_view> captures;
    const RouteFunction* chosen =
        table.Resolve(c.method, SplitPathAndQuery(c.path).first, "", captures);
    ASSERT_EQ(chosen != nullptr, c.winner.has_value());
    if (chosen == nullptr) continue;
    EXPECT_EQ(chosen->index, *c.winner);
  }
}

}  // namespace
}  // namespace Varn
