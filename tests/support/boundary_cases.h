// The cases of tests/boundary_cases.json: how a path template, a query, a method code and an
// event name are read at the plugin boundary. The host runtime and the plugin frame read them
// with code of their own; both are run against this one table, so the two readings cannot drift
// apart unnoticed. Every case carries a "why" that names the fault it is there to catch.
#ifndef ZEK_TESTS_SUPPORT_BOUNDARY_CASES_H_
#define ZEK_TESTS_SUPPORT_BOUNDARY_CASES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Varn::Testing {

// A template against a path: the captures in order, or none when the path does not match.
struct PathCase {
  std::string pathTemplate;
  std::string path;
  std::optional<std::vector<std::string>> captures;
  std::string why;
};

// A request path split at its first "?", and its query read into decoded (name, value) pairs.
struct QueryCase {
  std::string target;
  std::string path;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string why;
};

// Whether a function declared with (functionMethod, callName) takes a request that carries the
// raw method code `requestMethod` and `functionName` (null: no name in the record).
struct MethodCase {
  uint32_t functionMethod = 0;
  std::string callName;
  uint32_t requestMethod = 0;
  std::optional<std::string> functionName;
  bool accepted = false;
  std::string why;
};

// The event name of a resource path.
struct EventCase {
  std::string path;
  std::string name;
  std::string why;
};

// A listener's wildcard pattern against an event name.
struct WildcardCase {
  std::string pattern;
  std::string name;
  bool matches = false;
  std::string why;
};

struct RouteCase {
  uint32_t method = 0;
  std::string pathTemplate;
};

// Several functions of one plugin, in declaration order, and a request: which one serves it
// (its position), or none.
struct ChoiceCase {
  std::vector<RouteCase> routes;
  uint32_t method = 0;
  std::string path;
  std::optional<size_t> winner;
  std::string why;
};

struct BoundaryCases {
  std::vector<PathCase> paths;
  std::vector<QueryCase> queries;
  std::vector<MethodCase> methods;
  std::vector<EventCase> events;
  std::vector<WildcardCase> wildcards;
  std::vector<ChoiceCase> choices;
};

// Reads tests/boundary_cases.json below the source root (the tests' working folder). On failure
// `error` says why and the result is empty.
BoundaryCases LoadBoundaryCases(std::string& error);

}  // namespace Varn::Testing

#endif  // ZEK_TESTS_SUPPORT_BOUNDARY_CASES_H_
