// The host runtime's reading of the boundary against the table the plugin frame is also run
// against (tests/boundary_cases.json).
#include "tests/support/boundary_cases.h"

#include <gtest/gtest.h>

#include "host/runtime/event_name.h"
#include "host/runtime/host_runtime.h"
#include "host/runtime/path_template.h"
#include "host/runtime/request_target.h"
#include "plugin/plugin_registration.h"

namespace Varn::Host {
namespace {

using Testing::BoundaryCases;

class HostBoundaryTest : public testing::Test {
 protected:
  // Loads the shared table before each test. A load error is a fatal failure in SetUp, so the test
  // body does not run on a partial table.
  void SetUp() override {
    std::string error;
    cases_ = Testing::LoadBoundaryCases(error);
    ASSERT_TRUE(error.empty()) << error;
  }

  BoundaryCases cases_;
};

TEST_F(HostBoundaryTest, MatchesPathsAndCaptures) {
  for (const Testing::PathCase& c : cases_.paths) {
    SCOPED_TRACE(c.pathTemplate + " on " + c.path + ": " + c.why);
    PathTemplate path_template(c.pathTemplate);
    std::vector<std::string_view> captures;
    bool matched = path_template.Match(c.path, captures);
    // A case with no captures list means the template must not match; otherwise the captures must
    // equal the listed ones in order.
    ASSERT_EQ(matched, c.captures.has_value());
    // Matches must agree with Match, which also fills the captures.
    EXPECT_EQ(path_template.Matches(c.path), matched);
    if (!matched) continue;
    EXPECT_EQ(std::vector<std::string>(captures.begin(), captures.end()), *c.captures);
  }
}

TEST_F(HostBoundaryTest, SplitsQueries) {
  for (const Testing::QueryCase& c : cases_.queries) {
    SCOPED_TRACE(c.target + ": " + c.why);
    auto [path, query] = SplitPathAndQuery(c.target);
    EXPECT_EQ(path, c.path);
    // The whole pair list must match, and each name looked up alone must give its listed value.
    EXPECT_EQ(QueryPairs(query), c.pairs);
    for (const auto& [name, value] : c.pairs) EXPECT_EQ(QueryParameter(query, name), value);
  }
}

TEST_F(HostBoundaryTest, AcceptsMethods) {
  for (const Testing::MethodCase& c : cases_.methods) {
    SCOPED_TRACE(std::to_string(c.functionMethod) + " '" + c.callName + "' <- " +
                 std::to_string(c.requestMethod) + ": " + c.why);
    // Only the method, path and function name are set; the path is fixed because acceptance here
    // depends only on the method and the name.
    PluginRequest request{};
    request.method = c.requestMethod;
    request.path = "/p";
    // A case without a function name sends nullptr rather than an empty string.
    request.functionName = c.functionName ? c.functionName->c_str() : nullptr;
    EXPECT_EQ(RequestTarget::Of(request).AcceptedBy(c.functionMethod, c.callName), c.accepted);
  }
}

TEST_F(HostBoundaryTest, NamesEvents) {
  for (const Testing::EventCase& c : cases_.events) {
    SCOPED_TRACE(c.path + ": " + c.why);
    EXPECT_EQ(ResourceEventName(c.path), c.name);
  }
  for (const Testing::WildcardCase& c : cases_.wildcards) {
    SCOPED_TRACE(c.pattern + " ~ " + c.name + ": " + c.why);
    EXPECT_EQ(EventNameMatches(c.pattern, c.name), c.matches);
  }
}

// A plugin on the frame whose functions are one case's routes, each answering its position. Its
// parameters take the query too, so a query that repeats a capture's name is no error.
class ChoicePlugin : public PluginBase {
 public:
  // Static because Load is a plain function with no context; each round points it at that case's
  // routes before loading, and the test resets it to nullptr at the end.
  static inline const std::vector<Testing::RouteCase>* routes = nullptr;
  static void Load(PluginLoadRecord* record) {
    PluginRegistration::Register(std::make_unique<ChoicePlugin>(), record, "choice");
  }

  void RegisterApi() override {
    // Each route answers its index as text, so the served answer tells which function the plugin
    // chose.
    for (size_t i = 0; i < routes->size(); ++i) Declare((*routes)[i], std::to_string(i));
  }

 private:
  void Declare(const Testing::RouteCase& route, std::string answer) {
    // The handler's parameter count must equal the template's capture count, and each capture is
    // declared by name with Any(name, "").
    std::vector<std::string> names = PathTemplate(route.pathTemplate).ParameterNames();
    switch (names.size()) {
      case 0:
        Route(route.method, route.pathTemplate, [answer] { return answer; });
        break;
      case 1:
        Route(route.method, route.pathTemplate, [answer](std::string) {
          return answer;
        }).Any(names[0], "");
        break;
      case 2:
        Route(route.method, route.pathTemplate,
              [answer](std::string, std::string) { return answer; })
            .Any(names[0], "")
            .Any(names[1], "");
        break;
      default:
        // A template with more than two captures fails the test rather than registering a
        // mismatched handler.
        ADD_FAILURE() << route.pathTemplate << ": more captures than this plugin declares";
    }
  }
};

// The host hands a request to the plugin whole, so the plugin's choice is the one served.
TEST_F(HostBoundaryTest, LeavesTheChoiceAmongFunctionsToThePlugin) {
  for (const Testing::ChoiceCase& c : cases_.choices) {
    SCOPED_TRACE(c.path + ": " + c.why);
    // A fresh runtime per case, so no earlier case's routes are loaded.
    HostRuntime runtime;
    ChoicePlugin::routes = &c.routes;
    HostRuntime::LoadOutcome load = runtime.LoadEntry(&ChoicePlugin::Load);
    ASSERT_TRUE(load.ok()) << load.status().message();
    ASSERT_TRUE(runtime.Start(load.value()));
    CallOutcome outcome = runtime.Call(c.method, c.path);
    if (!c.winner.has_value()) {
      // No winner in the table means no route takes the request, and the host answers 404.
      EXPECT_EQ(outcome.status, 404u);
      continue;
    }
    EXPECT_EQ(outcome.status, 200u) << outcome.error;
    EXPECT_EQ(outcome.value.GetString(), std::to_string(*c.winner));
  }
  // Clears the pointer into this test's table before the table goes away.
  ChoicePlugin::routes = nullptr;
}

}  // namespace
}  // namespace Varn::Host
