// RequestTarget: what a boundary request asks the host to serve, read from its record as the
// boundary header describes it. A method code beyond PLUGIN_METHOD_CALL means none; the function
// name counts only for PLUGIN_METHOD_CALL; the path is cut at its first "?".
#ifndef ZEK_HOST_RUNTIME_REQUEST_TARGET_H_
#define ZEK_HOST_RUNTIME_REQUEST_TARGET_H_

#include <cstdint>
#include <string_view>

#include "zek/plugin_abi.h"

namespace Varn::Host {

struct RequestTarget {
  uint32_t method = 0;
  std::string_view functionName;  // empty unless method is PLUGIN_METHOD_CALL
  std::string_view path;          // without the query
  std::string_view query;         // after "?", undecoded

  // Views into `request`, valid while it is.
  static RequestTarget Of(const PluginRequest& request);

  // Whether a function declared with `function_method` and `call_name` takes this request:
  // method 0 takes every request; any other must equal the request's method, and its call name
  // ("" for path functions) the request's function name.
  bool AcceptedBy(uint32_t function_method, std::string_view call_name) const;
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_RUNTIME_REQUEST_TARGET_H_
