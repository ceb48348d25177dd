/*
 * Sends a plugin's call to another service through the host and turns the answer into a
 * CallResult. Call converts the arguments into boundary records held by RequestArguments, which
 * must outlive SendRequest, and fills a PluginRequest that points into them. ResponseGuard
 * releases the response on every way out. A failure flag, an error text or a status of 300 or more
 * becomes a Fail result. A streamed body is read by ReadStream and parsed as JSON; otherwise the
 * result cell is converted by FromBoundary. The typed overload in the header converts the value
 * afterwards and reports its failures with the answer status passed back here.
 */
#include "plugin/client_call.h"

#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "binding/heap.h"
#include "binding/json_reader.h"
#include "binding/reason_phrase.h"
#include "plugin/function_name.h"
#include "plugin/plugin_base.h"

namespace Varn {
namespace {

// The status given when no answer was obtained: an argument failed to convert, the host refused
// the request, or an exception was thrown.
constexpr uint32_t kNotSent = 400;
constexpr std::string_view kNotSentFormat =
    "Request not sent: Error converting parameters for %1 %2: %3";
constexpr std::string_view kNoHostFormat = "Request not sent: no host to carry %1 %2";
constexpr std::string_view kErrorResponse = "Error response for %1 %2: %3";
constexpr std::string_view kStreamFailed = "Error reading streamed response for %1 %2: %3";
constexpr std::string_view kConvertFailed = "Error converting response for %1 %2: %3";
constexpr std::string_view kStreamReadError = "Stream read error";
constexpr std::string_view kResultName = "<result>";
// Statuses from here up are errors even when the callee gave no error text (a 304 carries no
// value to read, a 503 says nothing was done).
constexpr uint32_t kFirstErrorStatus = 300;

// Clears the value, so an error result never carries a partial value alongside its message.
void Fail(CallResult& result, uint32_t status, std::string message) {
  result.status = status;
  result.error = true;
  result.message = std::move(message);
  result.value.Reset();
}

// Lends the arguments to the host until the call returns: the callee copies what it keeps.
class RequestArguments {
 public:
  // False with `error` set when an argument has no value to send.
  bool Convert(std::span<const CallArgument> arguments, std::string& error) {
    // This only avoids regrowth; Data() is read after the loop, so no pointer into arguments_ is
    // taken while it can still move.
    arguments_.reserve(arguments.size());
    for (const CallArgument& argument : arguments) {
      PluginNamedArgument named{argument.name.c_str(), PluginCell{}};
      // A lent text takes precedence over any value and crosses as a reference to the caller's
      // bytes, so that string must outlive the call.
      if (argument.lentText != nullptr) {
        named.value.kind = PLUGIN_CELL_STRING_REF;
        named.value.payload.string.text = argument.lentText->c_str();
        named.value.payload.string.length = argument.lentText->size();
      } else if (!argument.value.IsOk()) {
        error = argument.value.ErrorMessage();
        return false;
      } else {
        // The cell is only valid while its loan lives, which is why `converted` stays in scope
        // until the response has been handled.
        named.value = loans_.emplace_back(argument.value.value, nullptr).Cell();
      }
      arguments_.push_back(named);
    }
    return true;
  }
  // With no arguments the host gets a null array and a count of 0, rather than an empty vector's
  // pointer.
  const PluginNamedArgument* Data() const {
    return arguments_.empty() ? nullptr : arguments_.data();
  }
  size_t Count() const { return arguments_.size(); }

 private:
  std::deque<BindingBoundaryLoan> loans_;  // a deque: a loan never moves once made
  std::vector<PluginNamedArgument> arguments_;
};

// Releases the response through its own release function, whatever the call's path out.
struct ResponseGuard {
  PluginResponse response{};
  // The response starts zeroed, so a host that never filled it leaves release null and nothing is
  // called.
  ~ResponseGuard() {
    if (response.release != nullptr) response.release(&response);
  }
};

}  // namespace

bool ClientCall::ReadStream(PluginBase& plugin, const PluginResponse& response, std::string& body,
                            std::string& error) {
  bool ok = true;
  uint8_t piece[kStreamPiece];
  for (;;) {
    size_t length = 0;
    uint8_t more = 0;
    // A zero return is a failed read; whatever was appended before it stays in `body`.
    if (response.streamRead(response.stream, piece, sizeof piece, &length, &more) == 0) {
      error = std::string(kStreamReadError);
      ok = false;
      break;
    }
    // A reader that claims more than it was given room for is not believed past the buffer.
    if (length > sizeof piece) length = sizeof piece;
    body.append(reinterpret_cast<const char*>(piece), length);
    if (more == 0) break;
    // A full piece with more to come is asked for again at once, while a short piece yields to the
    // host first: 4096 bytes with more set reads again, 100 bytes with more set waits.
    if (length < sizeof piece) plugin.WaitYield();
  }
  // The stream is released on the failure path as well as at the end.
  if (response.streamRelease != nullptr) response.streamRelease(response.stream);
  return ok;
}

const BindingRegistry* ClientCall::RegistryOf(PluginBase& plugin) { return &plugin.Registry(); }

void ClientCall::ConversionFailed(CallResult& result, uint32_t status, uint32_t method,
                                  std::string_view path, std::string_view message) {
  result.status = status;
  result.error = true;
  result.message = FormatMessage(kConvertFailed, MethodName(method), path, message);
  result.value.Reset();
}

std::string ClientCall::ErrorText(const PluginResponse& response) {
  // An empty error text counts as none and falls through to the status.
  if (response.result.errorText != nullptr && response.result.errorText[0] != '\0') {
    return response.result.errorText;
  }
  // Without a text of its own the status speaks; a code outside the table by its number.
  std::optional<std::string_view> phrase = ReasonPhrase(static_cast<int>(response.status));
  if (phrase.has_value()) return std::string(*phrase);
  // A status missing from the phrase table is reported by its decimal digits.
  return std::to_string(response.status);
}

CallResult ClientCall::Call(PluginBase& plugin, uint32_t method, std::string_view path,
                            std::span<const CallArgument> arguments) noexcept {
  uint32_t answer_status = 0;
  return Call(plugin, method, path, arguments, answer_status);
}

CallResult ClientCall::Call(PluginBase& plugin, uint32_t method, std::string_view path,
                            std::span<const CallArgument> arguments,
                            uint32_t& answer_status) noexcept {
  CallResult result;
  // Set before anything can fail, so that every early failure reports that no answer came.
  answer_status = 0;
  std::string_view method_name = MethodName(method);
  try {
    RequestArguments converted;
    std::string error;
    if (!converted.Convert(arguments, error)) {
      Fail(result, kNotSent, FormatMessage(kNotSentFormat, method_name, path, error));
      return result;
    }
    // A copy is needed because a string_view need not end in a null byte; it must live until
    // SendRequest returns.
    std::string path_text(path);
    PluginRequest request{};
    request.method = method;
    request.path = path_text.c_str();
    request.arguments = converted.Data();
    request.argumentCount = converted.Count();
    request.callerHandle = plugin.Handle();

    ResponseGuard guard;
    PluginResponse& response = guard.response;
    if (plugin.SendRequest(&response, &request) != PLUGIN_HOST_OK) {
      Fail(result, kNotSent, FormatMessage(kNoHostFormat, method_name, path));
      return result;
    }
    // Recorded before the error checks, so that the typed overload can report conversion failures
    // with the answer's own status.
    answer_status = response.status;
    // A non-null error text marks an error even when it is empty; ErrorText then falls back to the
    // status.
    if (response.result.failed != 0 || response.result.errorText != nullptr ||
        response.status >= kFirstErrorStatus) {
      Fail(result, response.status,
           FormatMessage(kErrorResponse, method_name, path, ErrorText(response)));
      return result;
    }
    // A stream takes precedence over the result cell, and its whole body is parsed as a single
    // JSON value.
    if (response.streamRead != nullptr) {
      std::string body;
      if (!ReadStream(plugin, response, body, error)) {
        Fail(result, response.status, FormatMessage(kStreamFailed, method_name, path, error));
        return result;
      }
      BindingResult decoded = ParseJson(body);
      if (!decoded.IsOk()) {
        Fail(result, response.status,
             FormatMessage(kStreamFailed, method_name, path, decoded.ErrorMessage()));
        return result;
      }
      result.value = std::move(decoded.value);
      return result;
    }
    PluginBoundaryResult decoded{};
    if (!BindingProperty::FromBoundary(decoded, result.value, response.result.value, kResultName)) {
      std::string message = decoded.errorText != nullptr ? decoded.errorText : "";
      // The error text that FromBoundary allocated is copied first and then freed here.
      HeapFree(decoded.errorText);
      Fail(result, response.status, FormatMessage(kConvertFailed, method_name, path, message));
    }
  } catch (const std::exception& error) {
    // Exceptions, from conversion or from allocation, are reported as not-sent failures with
    // status 400.
    Fail(result, kNotSent, FormatMessage(kErrorResponse, method_name, path, error.what()));
  } catch (...) {
    Fail(result, kNotSent, FormatMessage(kErrorResponse, method_name, path, "unknown error"));
  }
  return result;
}

}  // namespace Varn
