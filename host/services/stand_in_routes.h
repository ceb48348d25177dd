// StandInRoutes: the one table of what the stand-in services serve, by method and path template,
// with the one-line summary people read in /openapi.json. The services register from it, match
// their paths against its templates, and the OpenAPI document lists it.
#ifndef ZEK_HOST_SERVICES_STAND_IN_ROUTES_H_
#define ZEK_HOST_SERVICES_STAND_IN_ROUTES_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/host_runtime.h"

namespace Varn::Host {

// The stand-in that serves a route; each registers once, under the literal text its templates
// start with, and answers every method there itself (405 for one none of its routes takes).
enum class StandIn : uint8_t {
  kCommandLineArgs,
  kInstallDir,
  kInstallSettings,
  kLoginSession,
  kReadiness,
  kHash,
  kPreference,
  kGameSettings,
  kPlatformConfig,
  kTelemetry,
  kOperatorCloud,
  kFaults,
};

// A path the host serves, as /openapi.json describes it.
struct HostRoute {
  uint32_t method;  // enum PluginMethod
  std::string_view pathTemplate;
  std::string_view operationId;
  std::string_view summary;
  // Schema names of the request body and the answer ("*": any JSON value); empty: no body, and
  // an answer without content.
  std::string_view body;
  std::string_view result;
  // An optional query parameter and what it means; empty: none.
  std::string_view query = {};
  std::string_view queryHelp = {};
};

struct StandInRoute {
  StandIn service;
  HostRoute route;
};

std::span<const StandInRoute> StandInRoutes();

// Adds `handler` to `runtime` for every path of `service`.
void RegisterStandIn(HostRuntime& runtime, StandIn service, ServiceHandler handler);

// The captures of `path` against the first template of `service` that it matches; nullopt when
// it matches none. The views point into `path`.
std::optional<std::vector<std::string_view>> MatchStandIn(StandIn service, std::string_view path);

}  // namespace Varn::Host

#endif  // ZEK_HOST_SERVICES_STAND_IN_ROUTES_H_
