/*
 * Routes plugin requests to registered functions and fills the host's response record. RouteTable
 * owns its RouteFunctions in a registration-ordered vector and indexes each by its full literal
 * template, by a literal prefix of up to kIndexDepth "/" segments, or in an unprefixed list;
 * Commit admits a function only when WhyRefused finds nothing wrong. Dispatch resolves the path to
 * one function, has a Binder place named arguments, body, path captures and query values into
 * per-nesting-depth scratch values, then runs the handler with a RouteContext and copies the
 * context's status, text, headers and result into the response, whose release callback is
 * ReleaseResponse. Failures become 400, 404 or 500 responses; no exception leaves Dispatch.
 */
#include "plugin/route_table.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <span>

#include "binding/binding_registry.h"
#include "binding/heap.h"
#include "binding/message_format.h"
#include "plugin/body_decoder.h"
#include "plugin/frame_log.h"
#include "plugin/function_name.h"
#include "plugin/query_string.h"

namespace Varn {
namespace {

// Leading literal segments that take part in the index; deeper ones are compared by the matcher.
constexpr size_t kIndexDepth = 3;
constexpr uint32_t kBadRequest = 400;
constexpr uint32_t kNotFound = 404;
constexpr uint32_t kInternalError = 500;
// Upper bound on a list element index accepted from a request.
constexpr size_t kMaxIndex = 0x0FFFFFFF;
// "%1" is replaced with the parameter's name.
constexpr std::string_view kValueRequired = "A value for '%1' is required.";

// The reply text of a response without one; never freed.
constexpr char kNoReplyText[] = "";

// The copy is heap memory that ReleaseResponse frees with HeapFree.
char* Duplicate(std::string_view text) { return HeapDuplicateString(text.data(), text.size()); }

// The answer's cells are one block (Dispatch fills them with ToBoundaryBlock).
void ReleaseResponse(PluginResponse* response) {
  // A null response is ignored, so release may be called on one that was never filled.
  if (response == nullptr) return;
  BindingProperty::ReleaseBoundaryBlock(response->result.value);
  HeapFree(response->result.errorText);
  // Compared by pointer: the static default must not be freed, and only text put there with
  // Duplicate is.
  if (response->replyText != kNoReplyText) HeapFree(const_cast<char*>(response->replyText));
  if (response->headers != nullptr) {
    for (size_t i = 0; i < response->headerCount; ++i) {
      HeapFree(const_cast<char*>(response->headers[i].name));
      HeapFree(const_cast<char*>(response->headers[i].value));
    }
    HeapFree(const_cast<PluginHeader*>(response->headers));
  }
  // The stream is released only when both the callback and the stream are set.
  if (response->streamRelease != nullptr && response->stream != nullptr) {
    response->streamRelease(response->stream);
  }
  *response = PluginResponse{};
}

// Installs the release callback and the static reply text up front, so the host can release
// whatever an early return or a throw leaves behind.
void ResetResponse(PluginResponse* response) {
  *response = PluginResponse{};
  response->replyText = kNoReplyText;
  response->release = &ReleaseResponse;
}

// Only fills fields; status is overwritten, so a failure always carries the status given here.
void FailResponse(PluginResponse* response, uint32_t status, std::string_view message) {
  response->result.errorText = Duplicate(message);
  response->result.failed = 1;
  response->status = status;
}

// A source name: "name" or "name[index]" for one element of a list parameter.
struct SourceName {
  std::string_view base;
  std::string_view index;
  bool indexed = false;
};

// For "ids[2]": base "ids", index "2", indexed. "a[]" yields an empty index, which Target then
// rejects as badly formed; a name without a trailing "]" is not indexed.
SourceName ParseSourceName(std::string_view name) {
  SourceName parsed{name, {}, false};
  size_t open = name.find('[');
  if (open != std::string_view::npos && name.back() == ']' && open + 1 < name.size()) {
    parsed.base = name.substr(0, open);
    parsed.index = name.substr(open + 1, name.size() - open - 2);
    parsed.indexed = true;
  }
  return parsed;
}

// Binds one request's values to one function's parameters; the first error wins. Values live as
// elements of `scratch` (one arena for all of them), the body in a tree of its own; `slots`
// receives a pointer per parameter, null for those the request did not give.
class Binder {
 public:
  Binder(const RouteFunction& function, BindingProperty& scratch, BindingProperty& body,
         std::span<const BindingProperty*> slots)
      : function_(function), scratch_(scratch), body_(body), slots_(slots) {
    // Growing the collection to every parameter at once means later At(p) calls never reallocate,
    // so the element pointers stored in slots stay valid.
    if (!slots.empty()) scratch_.At(slots.size() - 1);  // sized once: element addresses hold
  }

  BindingResult Bind(const PluginRequest& request, std::string_view query,
                     std::span<const std::string_view> captures) {
    const auto& params = function_.parameters;
    // Named arguments arrive as values already; they only need a matching parameter.
    for (size_t i = 0; i < request.argumentCount && request.arguments != nullptr; ++i) {
      const PluginNamedArgument& argument = request.arguments[i];
      std::string_view name = argument.name != nullptr ? argument.name : "";
      BindingProperty* slot = nullptr;
      // Target returned false with result_ already holding the error.
      if (!Target(name, ParameterLocation::Named, slot)) return std::move(result_);
      // A null slot means the parameter was already given whole by an earlier source, which keeps
      // it.
      if (slot == nullptr) continue;
      PluginBoundaryResult converted{};
      if (!BindingProperty::FromBoundary(converted, *slot, argument.value, name)) {
        std::string message = converted.errorText != nullptr ? converted.errorText : "";
        HeapFree(converted.errorText);
        return BindingResult::Error(message);
      }
    }
    // Only the first Body parameter is filled; WhyRefused admits at most one per function.
    if (request.body != nullptr && request.bodyLength > 0) {
      for (size_t p = 0; p < params.size(); ++p) {
        if (params[p].location != ParameterLocation::Body) continue;
        std::string_view type = request.contentType != nullptr ? request.contentType : "";
        BindingResult body =
            DecodeBody(type, {request.body, request.bodyLength}, params[p].name, function_.name);
        if (!body.IsOk()) return body;
        body_ = std::move(body.value);
        // The slot points at the separate body tree, not at a scratch element.
        slots_[p] = &body_;
        break;
      }
    }
    const auto& names = function_.pattern.ParameterNames();
    // Captures are paired with the pattern's names by position; any extra on either side is
    // ignored.
    for (size_t c = 0; c < captures.size() && c < names.size(); ++c) {
      if (!BindText(names[c], captures[c], ParameterLocation::Path)) return std::move(result_);
    }
    if (!query.empty()) {
      for (const auto& [name, value] : SplitQuery(query)) {
        if (!BindText(name, value, ParameterLocation::Query)) return std::move(result_);
      }
    }
    // After every source, a parameter still without a value fails the call unless it is optional.
    for (size_t p = 0; p < params.size(); ++p) {
      if (slots_[p] == nullptr && !params[p].optional) {
        return BindingResult::Error(FormatMessage(kValueRequired, params[p].name));
      }
    }
    return BindingResult();
  }

 private:
  // Finds where `name` goes. Returns false with the error set; a null slot means the whole
  // parameter was given already by a source read earlier, which keeps it. `parameter` receives
  // the parameter's position and `indexed` whether the slot is one element of a list.
  bool Target(std::string_view name, ParameterLocation location, BindingProperty*& slot) {
    slot = nullptr;
    indexed_ = false;
    SourceName source = ParseSourceName(name);
    size_t p = Find(source.base);
    // Falls back to the whole name when the base is unknown or its parameter is not a list, so a
    // parameter literally named "a[0]" still binds.
    if (p == kNone || (source.indexed && function_.parameters[p].shape != ValueShape::kList)) {
      source = {name, {}, false};
      p = Find(name);
    }
    if (p == kNone) return Fail(FormatMessage(kUnknownArgument, name, function_.name));
    const RouteParameter& param = function_.parameters[p];
    // A parameter located Any accepts a value from every source.
    if (param.location != ParameterLocation::Any && param.location != location) {
      return Fail(FormatMessage(kInvalidLocation, name, function_.name));
    }
    parameter_ = p;
    BindingProperty& value = scratch_.At(p);
    if (!source.indexed) {
      // Already given, by this source or an earlier one: the value stays as it is.
      if (slots_[p] != nullptr) return true;
      slots_[p] = &value;
      slot = &value;
      return true;
    }
    size_t index = 0;
    // At most ten digits are accepted, and digits stops accumulation at the first non-digit.
    bool digits = !source.index.empty() && source.index.size() <= 10;
    for (char c : source.index) {
      if (c < '0' || c > '9') digits = false;
      if (digits) index = index * 10 + static_cast<size_t>(c - '0');
    }
    if (!digits) return Fail(FormatMessage(kIndexFormat, source.index));
    value.MakeCollection();
    // Elements come in order: an index names an existing element or the next one.
    if (index > value.Size() || index > kMaxIndex) {
      return Fail(FormatMessage(kIndexRange, source.index));
    }
    // Marks the whole list parameter as given, so later whole-value sources leave it alone.
    slots_[p] = &value;
    slot = &value.At(index);
    indexed_ = true;
    return true;
  }

  bool BindText(std::string_view name, std::string_view text, ParameterLocation location) {
    BindingProperty* slot = nullptr;
    if (!Target(name, location, slot)) return false;
    if (slot == nullptr) return true;
    if (indexed_) {
      // A list element keeps the raw text as a string, without decoding by the parameter's shape.
      slot->SetString(text);
      return true;
    }
    const RouteParameter& param = function_.parameters[parameter_];
    // Empty text, as from "?verbose", reads by shape: a bool becomes true, a string empty, a list
    // an empty collection, and any other shape is an error.
    if (text.empty()) {
      switch (param.shape) {
        case ValueShape::kBool:
          slot->SetBool(true);
          return true;
        case ValueShape::kString:
          slot->SetString("");
          return true;
        case ValueShape::kList:
          slot->MakeCollection();
          return true;
        case ValueShape::kOther:
          return Fail(FormatMessage(kExpectedValue, param.name));
      }
    }
    // Any other text is decoded into the slot; the decoder's error becomes the call's error.
    BindingResult decoded = DecodeTextValue(text, param.name, function_.name, *slot);
    if (!decoded.IsOk()) {
      result_ = std::move(decoded);
      return false;
    }
    return true;
  }

  static constexpr size_t kNone = std::numeric_limits<size_t>::max();
  // First match in declaration order; WhyRefused keeps names unique, so there is at most one.
  size_t Find(std::string_view name) const {
    const auto& params = function_.parameters;
    for (size_t p = 0; p < params.size(); ++p) {
      if (params[p].name == name) return p;
    }
    return kNone;
  }

  // Returns false so callers can return its result directly.
  bool Fail(std::string message) {
    result_.SetError(message);
    return false;
  }

  const RouteFunction& function_;
  BindingProperty& scratch_;
  BindingProperty& body_;
  std::span<const BindingProperty*> slots_;
  BindingResult result_;
  // Set by each successful Target and read by BindText.
  size_t parameter_ = 0;
  bool indexed_ = false;
};

// Why `function` cannot be served as declared, or empty. A mismatch here would otherwise fail
// every request to the function, or bind arguments to the wrong parameters.
std::string WhyRefused(const RouteFunction& function, std::string_view unconvertible) {
  const std::string& name = function.name;
  const RouteSignature& signature = function.signature;
  const std::vector<RouteParameter>& params = function.parameters;
  // Arity is checked first, then any conversion refusal from the caller, then the per-parameter
  // rules below.
  if (params.size() != signature.types.size()) {
    return FormatMessage(kArityMismatch, name, params.size(), signature.types.size());
  }
  if (!unconvertible.empty()) return std::string(unconvertible);
  size_t bodies = 0;
  const std::vector<std::string>& captured = function.pattern.ParameterNames();
  for (size_t p = 0; p < params.size(); ++p) {
    // Each parameter is compared with every earlier one, so the second occurrence of a name is the
    // one reported.
    for (size_t q = 0; q < p; ++q) {
      if (params[q].name == params[p].name) {
        return FormatMessage(kDuplicateParameter, name, params[p].name);
      }
    }
    if (params[p].location == ParameterLocation::Body && ++bodies > 1) {
      return FormatMessage(kSecondBody, name);
    }
    // A Path parameter must be named by a capture of the pattern, or it could never be filled.
    if (params[p].location == ParameterLocation::Path &&
        std::find(captured.begin(), captured.end(), params[p].name) == captured.end()) {
      return FormatMessage(kUncapturedPath, name, params[p].name);
    }
  }
  // The reverse rule: every capture needs a parameter that accepts path values, located Path or
  // Any.
  for (const std::string& capture : captured) {
    auto it = std::find_if(params.begin(), params.end(),
                           [&](const RouteParameter& param) { return param.name == capture; });
    if (it == params.end() ||
        (it->location != ParameterLocation::Path && it->location != ParameterLocation::Any)) {
      return FormatMessage(kUndeclaredCapture, name, capture);
    }
  }
  return {};
}

void FillHeaders(PluginResponse* response,
                 const std::vector<std::pair<std::string, std::string>>& headers) {
  if (headers.empty()) return;
  // If allocation fails the response goes out without headers and no error is reported.
  auto* array = static_cast<PluginHeader*>(HeapAllocate(sizeof(PluginHeader) * headers.size()));
  if (array == nullptr) return;
  for (size_t i = 0; i < headers.size(); ++i) {
    array[i].name = Duplicate(headers[i].first);
    array[i].value = Duplicate(headers[i].second);
  }
  response->headers = array;
  // headerCount is set only after every entry is filled, so ReleaseResponse never frees an unset
  // entry.
  response->headerCount = headers.size();
}

}  // namespace

// Takes the bound values of the call at the current nesting depth for as long as it lives; a
// nested dispatch takes the next depth's.
class RouteTable::ScopedCallValues {
 public:
  explicit ScopedCallValues(const RouteTable& table) : table_(table) {
    // Storage grows by one entry the first time a nesting depth is reached and is kept afterwards.
    if (table.callValues_.size() <= table.depth_) {
      table.callValues_.push_back(std::make_unique<CallValues>());
    }
    // Held through unique_ptr, so this pointer survives a nested dispatch growing callValues_.
    values_ = table.callValues_[table.depth_].get();
    ++table.depth_;
  }
  ~ScopedCallValues() {
    // Only the elements go: the collection, and the storage of its tree, stay for the next call
    // at this depth instead of being given back and set up again on every request.
    BindingProperty& values = values_->values;
    for (size_t i = 0, n = values.Size(); i < n; ++i) values.At(i).Reset();
    values_->body.Reset();
    --table_.depth_;
  }
  ScopedCallValues(const ScopedCallValues&) = delete;
  ScopedCallValues& operator=(const ScopedCallValues&) = delete;
  BindingProperty& Values() { return values_->values; }
  BindingProperty& Body() { return values_->body; }

 private:
  const RouteTable& table_;
  CallValues* values_;
};

std::unique_ptr<RouteFunction> RouteTable::Prepare(uint32_t method, std::string_view path_template,
                                                   std::string_view call_name,
                                                   RouteSignature signature,
                                                   RouteHandler handler) const {
  // index is a placeholder that Insert sets, and parameters start empty for the caller to fill.
  return std::make_unique<RouteFunction>(RouteFunction{method,
                                                       RoutePattern(path_template),
                                                       FunctionName(method, path_template),
                                                       std::string(call_name),
                                                       {},
                                                       std::move(signature),
                                                       std::move(handler),
                                                       0});
}

RouteFunction& RouteTable::Add(uint32_t method, std::string_view path_template,
                               std::string_view call_name, RouteSignature signature,
                               RouteHandler handler) {
  return Insert(
      Prepare(method, path_template, call_name, std::move(signature), std::move(handler)));
}

RouteFunction& RouteTable::Insert(std::unique_ptr<RouteFunction> function) {
  // The index is the function's position in functions_, which breaks ties in Resolve in favor of
  // earlier registration.
  function->index = functions_.size();
  Index(*function);
  functions_.push_back(std::move(function));
  return *functions_.back();
}

bool RouteTable::Commit(std::unique_ptr<RouteFunction> function, std::string_view unconvertible) {
  // A refused function is logged, its reason kept in refusals_, and the function itself destroyed.
  std::string refusal = WhyRefused(*function, unconvertible);
  if (refusal.empty()) {
    Insert(std::move(function));
    return true;
  }
  FrameLog(kLogError, FormatMessage(kRefusedLog, MethodName(function->method),
                                    function->pattern.Template(), refusal));
  refusals_.push_back(std::move(refusal));
  return false;
}

void RouteTable::Index(const RouteFunction& function) {
  const RoutePattern& pattern = function.pattern;
  if (pattern.IsLiteral()) {
    // All functions with the same literal template share one list, tried in registration order.
    literal_[pattern.Template()].push_back(function.index);
    // Marks the template's length, clamped into the last bit, so Resolve can skip the map lookup
    // for paths of any unmarked length.
    literalLengths_.set(std::min(pattern.Template().size(), literalLengths_.size() - 1));
    return;
  }
  std::string_view prefix = pattern.LiteralPrefix();
  size_t last = prefix.rfind('/');
  // A literal prefix without "/" cannot be keyed, so the function is tried against every path.
  if (last == std::string_view::npos) {
    unprefixed_.push_back(function.index);
    return;
  }
  std::string_view key = prefix.substr(0, last);
  size_t slashes = 0;
  for (size_t i = 0; i < key.size(); ++i) {
    // For prefix "/a/b/c/d/", the key "/a/b/c/d" is cut at its fourth "/" to "/a/b/c", and slashes
    // ends at 4.
    if (key[i] == '/' && ++slashes > kIndexDepth) {
      key = key.substr(0, i);
      break;
    }
  }
  // Records the depth in use, capped at kIndexDepth; "/users" sets bit 1.
  prefixDepths_ |= 1u << std::min(slashes, kIndexDepth);
  prefixed_[std::string(key)].push_back(function.index);
}

bool RouteTable::Accepts(const RouteFunction& function, uint32_t method,
                         std::string_view function_name) const {
  // A function with method 0 accepts any request; otherwise both method and call name must match
  // exactly.
  if (function.method == 0) return true;
  return function.method == method && function.callName == function_name;
}

const RouteFunction* RouteTable::Resolve(uint32_t method, std::string_view path,
                                         std::string_view function_name,
                                         std::vector<std::string_view>& captures) const {
  captures.clear();
  // The first accepting literal function wins outright, with no captures.
  if (literalLengths_.test(std::min(path.size(), literalLengths_.size() - 1))) {
    auto it = literal_.find(path);
    if (it != literal_.end()) {
      for (size_t index : it->second) {
        if (Accepts(*functions_[index], method, function_name)) return functions_[index].get();
      }
    }
  }
  const RouteFunction* best = nullptr;
  size_t best_total = 0;
  std::vector<std::string_view>& trial = trial_;
  auto consider = [&](const std::vector<size_t>& bucket) {
    for (size_t index : bucket) {
      const RouteFunction& function = *functions_[index];
      if (!Accepts(function, method, function_name)) continue;
      // Once the best match captured nothing, a later-registered candidate can neither beat nor
      // tie it, so its Match is skipped.
      if (best != nullptr && index > best->index && best_total == 0) continue;
      if (!function.pattern.Match(path, trial)) continue;
      size_t total = 0;
      for (std::string_view capture : trial) total += capture.size();
      // Fewest captured characters wins: for "/u/5/edit", "/u/{id}/edit" captures 1 character and
      // "/u/{a}/{b}" 5, so the first wins; equal totals go to the earlier registration.
      if (best == nullptr || total < best_total || (total == best_total && index < best->index)) {
        best = &function;
        best_total = total;
        // The swap moves the winner's captures out without copying them.
        captures.swap(trial);
      }
    }
  };
  consider(unprefixed_);
  if (!prefixed_.empty()) {
    size_t found = 0;
    // Walks the path's "/" characters; for "/users/5" the "/" after "users" looks up key "/users"
    // at depth 1.
    for (size_t i = 0; i < path.size() && found <= kIndexDepth; ++i) {
      if (path[i] != '/') continue;
      // The key before the (k+1)-th "/" holds k of them; only depths in use are looked up.
      if ((prefixDepths_ & (1u << found++)) == 0) continue;
      auto it = prefixed_.find(path.substr(0, i));
      if (it != prefixed_.end()) consider(it->second);
    }
  }
  return best;
}

void RouteTable::Dispatch(PluginResponse* response, const PluginRequest* request,
                          const BindingRegistry* registry) const noexcept {
  // With no response record there is nowhere to report anything.
  if (response == nullptr) return;
  // Reset before the try, so the release callback is in place however the call ends.
  ResetResponse(response);
  try {
    if (request == nullptr) {
      FailResponse(response, kBadRequest, kInvalidFunction);
      return;
    }
    // Methods above CALL become 0, which only method-0 functions accept.
    uint32_t method = request->method <= PLUGIN_METHOD_CALL ? request->method : 0;
    std::string_view full_path = request->path != nullptr ? request->path : "";
    std::string_view function_name;
    if (method == PLUGIN_METHOD_CALL && request->functionName != nullptr) {
      function_name = request->functionName;
    }
    // The query is split off for binding; the handler still sees the full path in info.
    auto [path, query] = SplitPathAndQuery(full_path);
    // Used only until the handler runs, so a nested dispatch may reuse it.
    std::vector<std::string_view>& captures = captures_;
    const RouteFunction* function = Resolve(method, path, function_name, captures);
    if (function == nullptr) {
      FailResponse(response, kNotFound, kInvalidFunction);
      return;
    }

    HttpBaseTransport::Request info;
    info.method = method;
    info.path = full_path;
    info.functionName = function->name;
    info.callerHandle = request->callerHandle;
    info.receiveTime = std::chrono::steady_clock::now();
    for (size_t i = 0; i < request->headerCount && request->headers != nullptr; ++i) {
      const PluginHeader& header = request->headers[i];
      info.headers.emplace_back(header.name != nullptr ? header.name : "",
                                header.value != nullptr ? header.value : "");
    }

    // Up to eight parameter slots live on the stack; more parameters use the heap vector.
    constexpr size_t kInlineParameters = 8;
    size_t count = function->parameters.size();
    std::array<const BindingProperty*, kInlineParameters> inline_slots{};
    std::vector<const BindingProperty*> more_slots;
    std::span<const BindingProperty*> slots(inline_slots.data(), count);
    if (count > kInlineParameters) {
      more_slots.assign(count, nullptr);
      slots = more_slots;
    }
    // Lives to the end of the try, so bound values outlive the handler and the conversion of its
    // result.
    ScopedCallValues scratch(*this);
    Binder binder(*function, scratch.Values(), scratch.Body(), slots);
    BindingResult bound = binder.Bind(*request, query, captures);
    // Binding fails on the first error, which becomes a 400 with that message.
    if (!bound.IsOk()) {
      FailResponse(response, kBadRequest, bound.ErrorMessage());
      return;
    }
    RouteContext context(info, registry);
    BindingProperty result;
    function->handler(context, function->parameters, slots, result);
    response->status = context.Status();
    response->encoding = context.Encoding();
    response->resultFlag = context.ResultFlag() ? 1 : 0;
    // Empty reply text keeps the static default, which ReleaseResponse never frees.
    if (!context.ReplyText().empty()) response->replyText = Duplicate(context.ReplyText());
    // Headers are copied even when the handler failed.
    FillHeaders(response, context.Headers());
    if (context.Failed()) {
      // A failed call reports its status and error, and its result is not converted.
      FailResponse(response, context.Status(), context.Error());
    } else {
      const BindingProperty* borrowed = context.Borrowed();
      // A value named by AnswerFrom replaces the handler's result and is converted here, before
      // control returns to the host.
      BindingProperty::ToBoundaryBlock(borrowed != nullptr ? *borrowed : result, registry,
                                       response->result.value);
    }
  } catch (const std::exception& error) {
    // Frees whatever was filled before the throw, then resets so the 500 response carries nothing
    // else.
    ReleaseResponse(response);
    ResetResponse(response);
    FailResponse(response, kInternalError, error.what());
  } catch (...) {
    ReleaseResponse(response);
    ResetResponse(response);
    FailResponse(response, kInternalError, "Unknown error");
  }
}

}  // namespace Varn
