/*
 * Reads a PluginRequest into a RequestTarget of views into it, and decides whether a declared
 * function accepts that target.
 */
#include "host/runtime/request_target.h"

#include <tuple>

#include "host/runtime/path_template.h"

namespace Varn::Host {

RequestTarget RequestTarget::Of(const PluginRequest& request) {
  RequestTarget target;
  // Unknown method codes become 0, the code that no declared non-zero method equals.
  target.method = request.method <= PLUGIN_METHOD_CALL ? request.method : 0u;
  if (target.method == PLUGIN_METHOD_CALL && request.functionName != nullptr) {
    target.functionName = request.functionName;
  }
  std::tie(target.path, target.query) =
      SplitPathAndQuery(request.path != nullptr ? request.path : "");
  return target;
}

bool RequestTarget::AcceptedBy(uint32_t function_method, std::string_view call_name) const {
  if (function_method == 0) return true;
  // For example, a PLUGIN_METHOD_CALL function named "Run" takes only call requests whose function
  // name is "Run".
  return function_method == method && call_name == functionName;
}

}  // namespace Varn::Host
