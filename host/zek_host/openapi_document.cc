/*
 * Builds an OpenAPI 3.1 JSON document that describes the loaded plugins' functions and the host's
 * own routes. OpenApiDocument first fills a BindingProperty tree with the header, server URL,
 * fixed host component schemas and HTTP Basic security. A Builder then registers every plugin's
 * help-record types as component schemas before any plugin function becomes an operation, so
 * Schema can already emit a $ref for those names. Host routes (kHostPaths, StandInRoutes(),
 * /events and /console) are added after the plugin functions, and the tags are declared last. The
 * Builder's operationId set is shared by all operations, so a later duplicate gets a numbered
 * suffix.
 */
#include "host/zek_host/openapi_document.h"

#include <set>
#include <string_view>

#include "host/services/service_values.h"
#include "host/services/stand_in_routes.h"
#include "zek/plugin_abi.h"

namespace Varn::Host {
namespace {

// Content type for host bodies, for responses and for the Error form; it is also the first of the
// plugin body types.
constexpr std::string_view kJson = "application/json";
// The body formats a plugin's route decodes besides JSON; the schema is the same in each.
constexpr std::string_view kPluginBodyTypes[] = {kJson, "application/x-yaml",
                                                 "application/x-msgpack"};

// Gives the lowercase key that an OpenAPI path item uses for a plugin method code. Any other code
// gives nullptr, and AddPluginFunction then skips the function.
const char* MethodKey(uint32_t method) {
  switch (method) {
    case PLUGIN_METHOD_DELETE:
      return "delete";
    case PLUGIN_METHOD_GET:
      return "get";
    case PLUGIN_METHOD_HEAD:
      return "head";
    case PLUGIN_METHOD_OPTIONS:
      return "options";
    case PLUGIN_METHOD_PATCH:
      return "patch";
    case PLUGIN_METHOD_POST:
      return "post";
    case PLUGIN_METHOD_PUT:
      return "put";
    default:
      return nullptr;
  }
}

// Only these three methods carry non-path arguments in a request body; every other method turns
// them into query parameters.
bool TakesBody(uint32_t method) {
  return method == PLUGIN_METHOD_PATCH || method == PLUGIN_METHOD_POST ||
         method == PLUGIN_METHOD_PUT;
}

// Component names may hold letters, digits, ".", "-" and "_" only.
std::string ComponentName(std::string_view name) {
  // Each disallowed character becomes one "_", so the length is kept: "Foo<Bar>" gives "Foo_Bar_".
  // Distinct inputs such as "a b" and "a_b" give the same name, and AddTypes keeps only the first
  // of them. Empty input gives an empty result.
  std::string out;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == '_';
    out += ok ? c : '_';
  }
  return out;
}

// Writes into the caller's document tree and remembers which component names and operationIds are
// already taken, across all plugins and host routes.
class Builder {
 public:
  // Only a reference is kept, so the document must outlive the Builder.
  explicit Builder(BindingProperty& doc) : doc_(doc) {}

  // Registers the record and enumeration types of a help record as components.
  void AddTypes(const BindingProperty& types) {
    // Two passes. The first records every new name in known_, and only then are schemas built. A
    // field that names a type listed later in the same list therefore already resolves to a $ref.
    // Types of plugins whose AddTypes call comes later are not yet known, and such a field gets
    // the empty schema.
    for (size_t i = 0; i < types.Size(); ++i) {
      const BindingProperty& type = types.At(i);
      std::string name = ComponentName(type.Find("name").GetString());
      // An empty name is skipped. A name already registered, by this plugin or an earlier one, is
      // also skipped, so the first definition wins.
      if (name.empty() || known_.contains(name)) continue;
      known_.insert(name);
      // Points into `types`, so it is valid only during this call; the list is cleared before
      // returning.
      pending_.push_back(&type);
    }
    for (const BindingProperty* type : pending_) AddType(*type);
    pending_.clear();
  }

  // The schema of a type identifier {"type", "elementType"}.
  BindingProperty Schema(std::string_view type, std::string_view element) const {
    BindingProperty schema;
    schema.MakeStructure();
    if (type == "bool") {
      schema.Field("type").SetString("boolean");
    } else if (type == "int8" || type == "int16" || type == "int32" || type == "uint8" ||
               type == "uint16") {
      schema.Field("type").SetString("integer");
      schema.Field("format").SetString("int32");
      // Only uint8 and uint16 start with 'u' in this branch, so only they get the lower bound of
      // 0.
      if (type.starts_with('u')) schema.Field("minimum").SetUnsigned(0);
    } else if (type == "int64" || type == "uint32" || type == "uint64") {
      schema.Field("type").SetString("integer");
      schema.Field("format").SetString("int64");
      if (type.starts_with('u')) schema.Field("minimum").SetUnsigned(0);
    } else if (type == "float" || type == "double") {
      schema.Field("type").SetString("number");
    } else if (type == "string") {
      schema.Field("type").SetString("string");
    } else if (type == "blob") {
      schema.Field("type").SetString("string");
      schema.Field("contentEncoding").SetString("base64");
    } else if (type == "vector") {
      schema.Field("type").SetString("array");
      schema.Field("items") = Schema(element, {});
    } else if (type == "map") {
      schema.Field("type").SetString("object");
      schema.Field("additionalProperties") = Schema(element, {});
    } else if (known_.contains(ComponentName(type))) {
      schema.Field("$ref").SetString("#/components/schemas/" + ComponentName(type));
    }
    // "object" (any value) and whatever is not known stay the empty schema: any JSON value.
    return schema;
  }

  // `identifier` is a record holding "type" and "elementType", such as a field's, an argument's or
  // a "returns" entry.
  BindingProperty SchemaOf(const BindingProperty& identifier) const {
    return Schema(identifier.Find("type").GetString(), identifier.Find("elementType").GetString());
  }

  // The path item is created on first use, so several methods on one path share it. Writing the
  // same method twice replaces the earlier operation.
  void AddOperation(std::string_view path, const char* method, BindingProperty operation) {
    BindingProperty& item = doc_.Field("paths").Field(path);
    item.Field(method) = std::move(operation);
  }

  // Tries the sanitized id, then "_2", "_3" and so on until the id is unused. For example, a
  // plugin function named GetHelp takes "GetHelp", and the host's /help route, added later, gets
  // "GetHelp_2".
  std::string OperationId(std::string_view wanted) {
    std::string id = ComponentName(wanted);
    std::string unique = id;
    for (int n = 2; operationIds_.contains(unique); ++n) unique = id + "_" + std::to_string(n);
    operationIds_.insert(unique);
    return unique;
  }

 private:
  // A type with values and no fields becomes a string enum of the value names. Anything else
  // becomes an object, including a type with neither values nor fields, which gets empty
  // properties. Field names are used raw; only the component name is sanitized. A field is
  // required unless its "optional" is true.
  void AddType(const BindingProperty& type) {
    std::string name = ComponentName(type.Find("name").GetString());
    BindingProperty schema;
    const BindingProperty& values = type.Find("values");
    const BindingProperty& fields = type.Find("fields");
    if (values.Size() != 0 && fields.Size() == 0) {
      schema.Field("type").SetString("string");
      BindingProperty& names = schema.Field("enum");
      names.MakeCollection();
      for (size_t i = 0; i < values.Size(); ++i) {
        names.Append().SetString(values.At(i).Find("name").GetString());
      }
    } else {
      schema.Field("type").SetString("object");
      BindingProperty& properties = schema.Field("properties");
      properties.MakeStructure();
      BindingProperty required;
      required.MakeCollection();
      for (size_t i = 0; i < fields.Size(); ++i) {
        const BindingProperty& field = fields.At(i);
        std::string_view field_name = field.Find("name").GetString();
        properties.Field(field_name) = SchemaOf(field.Find("type"));
        if (!field.Find("optional").GetBool(false)) required.Append().SetString(field_name);
      }
      // "required" is written only when at least one field is mandatory.
      if (required.Size() != 0) schema.Field("required") = std::move(required);
    }
    std::string_view description = type.Find("description").GetString();
    if (!description.empty()) schema.Field("description").SetString(description);
    // Keyed by the sanitized name, matching the $ref that Schema writes.
    doc_.Field("components").Field("schemas").Field(name) = std::move(schema);
  }

  BindingProperty& doc_;
  // Sanitized component names registered so far, across all plugins; Schema reads it.
  std::set<std::string> known_;
  // Filled and emptied within one AddTypes call.
  std::vector<const BindingProperty*> pending_;
  // Every operationId handed out so far, by plugin functions and host routes alike.
  std::set<std::string> operationIds_;
};

// A content map offering only application/json.
BindingProperty JsonContent(BindingProperty schema) {
  BindingProperty content;
  content.Field(kJson).Field("schema") = std::move(schema);
  return content;
}

// The one schema is copied under each plugin body type, since a plugin's route decodes each of
// them into the same value.
BindingProperty PluginBodyContent(const BindingProperty& schema) {
  BindingProperty content;
  for (std::string_view type : kPluginBodyTypes) content.Field(type).Field("schema") = schema;
  return content;
}

// The name is not sanitized; callers pass fixed component names or names taken from host route
// tables.
BindingProperty Ref(std::string_view name) {
  BindingProperty schema;
  schema.Field("$ref").SetString("#/components/schemas/" + std::string(name));
  return schema;
}

// An empty type leaves {}, which accepts any JSON value. MakeStructure keeps it an object even
// when no field is set.
BindingProperty TypeSchema(std::string_view type) {
  BindingProperty schema;
  schema.MakeStructure();
  if (!type.empty()) schema.Field("type").SetString(type);
  return schema;
}

// Responses: 200 with `result` (or 204 when there is none), and the error form otherwise.
BindingProperty Responses(const BindingProperty* result, std::string_view content_type = kJson) {
  // The content type lets /events and /console declare text/event-stream and text/html. The
  // default response always references the Error component that AddHostComponents defines.
  BindingProperty responses;
  if (result != nullptr) {
    BindingProperty& ok = responses.Field("200");
    ok.Field("description").SetString("The answer");
    ok.Field("content").Field(content_type).Field("schema") = *result;
  } else {
    responses.Field("204").Field("description").SetString("Done; no content");
  }
  BindingProperty& error = responses.Field("default");
  error.Field("description").SetString("An error: its status and message");
  error.Field("content") = JsonContent(Ref("Error"));
  return responses;
}

BindingProperty Parameter(std::string_view name, std::string_view in, bool required,
                          BindingProperty schema, std::string_view description = {}) {
  // Every parameter gets an explicit "required"; a description is added only when it is non-empty.
  BindingProperty parameter;
  parameter.Field("name").SetString(name);
  parameter.Field("in").SetString(in);
  parameter.Field("required").SetBool(required);
  parameter.Field("schema") = std::move(schema);
  if (!description.empty()) parameter.Field("description").SetString(description);
  return parameter;
}

// "{+name}" and "{#name}" are written "{name}" in OpenAPI; the names, in order.
std::string OpenApiPath(std::string_view path, std::vector<std::string>& names) {
  // "/v1/{+id}/x{#frag}" becomes "/v1/{id}/x{frag}", and "id" then "frag" are appended to `names`
  // without clearing it. An unclosed brace runs to the end and gets a closing brace: "/a/{b" gives
  // "/a/{b}" with the name "b".
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '{') {
      out += path[i];
      continue;
    }
    size_t close = path.find('}', i);
    if (close == std::string_view::npos) close = path.size();
    std::string_view name = path.substr(i + 1, close - i - 1);
    if (!name.empty() && (name[0] == '+' || name[0] == '#')) name.remove_prefix(1);
    names.emplace_back(name);
    out += "{" + std::string(name) + "}";
    // The loop's ++i then steps past the closing brace.
    i = close;
  }
  return out;
}

BindingProperty Operation(Builder& builder, std::string_view id, std::string_view summary,
                          std::string_view tag) {
  // The id is made unique through the builder, and each operation gets exactly one tag.
  BindingProperty operation;
  operation.Field("operationId").SetString(builder.OperationId(id));
  operation.Field("summary").SetString(summary);
  operation.Field("tags").MakeCollection();
  operation.Field("tags").Append().SetString(tag);
  return operation;
}

void AddPluginFunction(Builder& builder, const PluginApi& plugin, const PluginApi::Function& fn) {
  // Skips functions whose method has no key and those whose call flag is set. The help entry is
  // found by name, and its arguments become path, query or body parameters. Its "returns" entry
  // picks the response.
  const char* method = MethodKey(fn.method);
  if (method == nullptr || fn.call) return;
  std::vector<std::string> path_names;
  std::string path = OpenApiPath(fn.path, path_names);
  const BindingProperty* help = nullptr;
  const BindingProperty& functions = plugin.help.Find("functions");
  for (size_t i = 0; i < functions.Size(); ++i) {
    // The loop does not break, so when several help entries share the name, the last one is used.
    if (functions.At(i).Find("name").GetString() == fn.name) help = &functions.At(i);
  }
  BindingProperty operation =
      Operation(builder, fn.name, std::string(method) + " " + fn.path, plugin.shortName);
  if (help != nullptr) {
    // The function's own help text when it has one, else its description.
    std::string_view text = help->Find("help").GetString();
    if (text.empty()) text = help->Find("description").GetString();
    if (!text.empty()) operation.Field("description").SetString(text);
  }
  BindingProperty parameters;
  parameters.MakeCollection();
  for (const std::string& name : path_names) {
    // Path parameters are always required strings, whatever type the help record declares for
    // them.
    parameters.Append() = Parameter(name, "path", true, TypeSchema("string"));
  }
  std::vector<const BindingProperty*> body_arguments;
  if (help != nullptr) {
    const BindingProperty& arguments = help->Find("arguments");
    for (size_t i = 0; i < arguments.Size(); ++i) {
      const BindingProperty& argument = arguments.At(i);
      std::string_view name = argument.Find("name").GetString();
      bool in_path = false;
      for (const std::string& path_name : path_names) in_path = in_path || path_name == name;
      // An argument already taken by the path template is neither a query parameter nor part of
      // the body.
      if (in_path) continue;
      if (TakesBody(fn.method)) {
        body_arguments.push_back(&argument);
      } else {
        parameters.Append() = Parameter(name, "query", !argument.Find("optional").GetBool(false),
                                        builder.SchemaOf(argument.Find("type")),
                                        argument.Find("description").GetString());
      }
    }
  }
  if (parameters.Size() != 0) operation.Field("parameters") = std::move(parameters);
  // One body argument is the whole body: its own schema, offered in every plugin body type, and
  // required unless optional.
  if (body_arguments.size() == 1) {
    const BindingProperty& argument = *body_arguments[0];
    BindingProperty& body = operation.Field("requestBody");
    body.Field("required").SetBool(!argument.Find("optional").GetBool(false));
    std::string_view description = argument.Find("description").GetString();
    if (!description.empty()) body.Field("description").SetString(description);
    body.Field("content") = PluginBodyContent(builder.SchemaOf(argument.Find("type")));
  } else if (body_arguments.size() > 1) {
    BindingProperty schema = TypeSchema("object");
    for (const BindingProperty* argument : body_arguments) {
      schema.Field("properties").Field(argument->Find("name").GetString()) =
          builder.SchemaOf(argument->Find("type"));
    }
    BindingProperty& body = operation.Field("requestBody");
    body.Field("required").SetBool(true);
    body.Field("content") = JsonContent(std::move(schema));
  }
  // Reads "returns"."type"; without a help entry this is empty and is not used.
  std::string_view returns = help != nullptr ? help->Find("returns").Find("type").GetString() : "";
  if (help == nullptr) {
    // Without a help entry, nothing is known about the result, so a 200 with any value is
    // declared.
    BindingProperty any = TypeSchema({});
    operation.Field("responses") = Responses(&any);
  } else if (returns.empty() || returns == "void") {
    // An empty or "void" return type means a 204 with no content.
    operation.Field("responses") = Responses(nullptr);
  } else {
    BindingProperty result = builder.SchemaOf(help->Find("returns"));
    operation.Field("responses") = Responses(&result);
  }
  builder.AddOperation(path, method, std::move(operation));
}

// The paths the host serves itself besides its stand-in services, written as the stand-ins' table
// is (stand_in_routes.h).
constexpr HostRoute kHostPaths[] = {
    {PLUGIN_METHOD_GET, "/help", "GetHelp", "The loaded plugins' API descriptions", {}, "*"},
    {PLUGIN_METHOD_GET, "/openapi.json", "GetOpenApi", "This document", {}, "object"},
    {PLUGIN_METHOD_GET,
     "/host/v1/files",
     "GetHostFiles",
     "The settings plugin's files as on disk: path, size, last save, state and categories",
     {},
     "object"},
    {PLUGIN_METHOD_GET,
     "/host/v1/upload-ticks",
     "GetUploadTicks",
     "Whether the upload timer runs, and what its last ticks did",
     {},
     "object"},
    {PLUGIN_METHOD_GET,
     "/host/v1/memory",
     "GetHostMemory",
     "Each plugin's library heap: live bytes and allocations, peak live bytes",
     {},
     "object"},
};

// "*" means any value, and the three plain names become a bare type. Every other name becomes a
// $ref, so it must be one of the components that AddHostComponents defines.
BindingProperty HostSchema(std::string_view name) {
  if (name == "*") return TypeSchema({});
  if (name == "object" || name == "string" || name == "boolean") return TypeSchema(name);
  return Ref(name);
}

void AddHostComponents(BindingProperty& schemas) {
  // Every operation's default response references this Error form, which needs both httpStatus and
  // message.
  BindingProperty error = TypeSchema("object");
  error.Field("properties").Field("httpStatus") = TypeSchema("integer");
  error.Field("properties").Field("message") = TypeSchema("string");
  error.Field("required").MakeCollection();
  error.Field("required").Append().SetString("httpStatus");
  error.Field("required").Append().SetString("message");
  schemas.Field("Error") = std::move(error);

  BindingProperty list = TypeSchema("array");
  list.Field("items") = TypeSchema("string");
  schemas.Field("StringList") = std::move(list);

  BindingProperty session = TypeSchema("object");
  BindingProperty& state = session.Field("properties").Field("state");
  state = TypeSchema("string");
  state.Field("enum").MakeCollection();
  for (const char* name : {"IN_PROGRESS", "SUCCEEDED", "LOGGING_OUT", "ERROR"}) {
    state.Field("enum").Append().SetString(name);
  }
  session.Field("properties").Field("profileId") = TypeSchema("integer");
  session.Field("properties").Field("accountId") = TypeSchema("integer");
  // The empty schema leaves authToken free to hold any JSON value.
  session.Field("properties").Field("authToken") = TypeSchema({});
  session.Field("required").MakeCollection();
  session.Field("required").Append().SetString("state");
  schemas.Field("LoginSessionBody") = std::move(session);

  BindingProperty copy = TypeSchema("object");
  copy.Field("properties").Field("data") = TypeSchema("string");
  copy.Field("properties").Field("modified") = TypeSchema("integer");
  copy.Field("properties").Field("type") = TypeSchema("string");
  copy.Field("properties").Field("version") = TypeSchema("string");
  schemas.Field("CloudCopy") = std::move(copy);

  BindingProperty upload = TypeSchema("object");
  upload.Field("properties").Field("data") = TypeSchema("string");
  upload.Field("properties").Field("type") = TypeSchema("string");
  upload.Field("properties").Field("version") = TypeSchema("string");
  upload.Field("required").MakeCollection();
  upload.Field("required").Append().SetString("data");
  upload.Field("required").Append().SetString("type");
  schemas.Field("PreferenceUpload") = std::move(upload);

  BindingProperty seed = TypeSchema("object");
  seed.Field("properties").Field("data") = TypeSchema("string");
  seed.Field("required").MakeCollection();
  seed.Field("required").Append().SetString("data");
  schemas.Field("CloudSeed") = std::move(seed);

  BindingProperty faults = TypeSchema("object");
  BindingProperty& pp = faults.Field("properties").Field("player-preferences");
  pp = TypeSchema("string");
  pp.Field("enum").MakeCollection();
  pp.Field("enum").Append().SetString("up");
  pp.Field("enum").Append().SetString("down");
  schemas.Field("Faults") = std::move(faults);
}

// Host routes are all tagged "zek-host". The route's optional query becomes one optional string
// parameter, and a body, when named, is always required and JSON-only. A route with no result gets
// a 204.
void AddHostPath(Builder& builder, const HostRoute& route) {
  std::vector<std::string> names;
  std::string path = OpenApiPath(route.pathTemplate, names);
  BindingProperty operation = Operation(builder, route.operationId, route.summary, "zek-host");
  BindingProperty parameters;
  parameters.MakeCollection();
  for (const std::string& name : names) {
    parameters.Append() = Parameter(name, "path", true, TypeSchema("string"));
  }
  if (!route.query.empty()) {
    parameters.Append() =
        Parameter(route.query, "query", false, TypeSchema("string"), route.queryHelp);
  }
  if (parameters.Size() != 0) operation.Field("parameters") = std::move(parameters);
  if (!route.body.empty()) {
    BindingProperty& body = operation.Field("requestBody");
    body.Field("required").SetBool(true);
    body.Field("content") = JsonContent(HostSchema(route.body));
  }
  if (!route.result.empty()) {
    BindingProperty result = HostSchema(route.result);
    operation.Field("responses") = Responses(&result);
  } else {
    operation.Field("responses") = Responses(nullptr);
  }
  builder.AddOperation(path, MethodKey(route.method), std::move(operation));
}

void AddHostPaths(Builder& builder) {
  // Order matters for operationIds: this table first, then the StandInRoutes() rows, then
  // GetEvents and GetConsole. All of them come after every plugin function.
  for (const HostRoute& route : kHostPaths) AddHostPath(builder, route);
  for (const StandInRoute& row : StandInRoutes()) AddHostPath(builder, row.route);
  BindingProperty events =
      Operation(builder, "GetEvents", "Every published event as Server-Sent Events", "zek-host");
  events.Field("parameters").MakeCollection();
  events.Field("parameters").Append() = Parameter("prefix", "query", false, TypeSchema("string"),
                                                  "only events whose uri starts with this text");
  BindingProperty stream = TypeSchema("string");
  events.Field("responses") = Responses(&stream, "text/event-stream");
  builder.AddOperation("/events", "get", std::move(events));
  BindingProperty console = Operation(
      builder, "GetConsole", "The console page; ?code= signs a browser in once", "zek-host");
  BindingProperty page = TypeSchema("string");
  console.Field("parameters").MakeCollection();
  console.Field("parameters").Append() =
      Parameter("code", "query", false, TypeSchema("string"), "the one-time code zek-host printed");
  console.Field("responses") = Responses(&page, "text/html");
  // An empty security list overrides the document-wide basicAuth requirement for this operation
  // alone.
  console.Field("security").MakeCollection();  // served before any sign-in
  builder.AddOperation("/console", "get", std::move(console));
}

}  // namespace

// paths and schemas are made structures first, so they serialize as objects even with no plugins
// or routes. The host components go in before the Builder runs, so every default response's Error
// reference and the host routes' named schemas resolve.
std::string OpenApiDocument(const std::vector<PluginApi>& plugins, uint16_t port) {
  BindingProperty doc;
  doc.Field("openapi").SetString("3.1.0");
  doc.Field("info").Field("title").SetString("zek-host");
  doc.Field("info").Field("version").SetString("1.0.0");
  doc.Field("info")
      .Field("description")
      .SetString(
          "The loaded plugins' functions and the host's own paths, on 127.0.0.1. Every "
          "request logs in with HTTP Basic: user \"zek\", the token of the lockfile.");
  doc.Field("servers").MakeCollection();
  doc.Field("servers").Append().Field("url").SetString("http://127.0.0.1:" + std::to_string(port));
  doc.Field("paths").MakeStructure();
  BindingProperty& schemas = doc.Field("components").Field("schemas");
  schemas.MakeStructure();
  AddHostComponents(schemas);
  BindingProperty& basic = doc.Field("components").Field("securitySchemes").Field("basicAuth");
  basic.Field("type").SetString("http");
  basic.Field("scheme").SetString("basic");
  doc.Field("security").MakeCollection();
  // basicAuth is listed with an empty scope list, as HTTP schemes take no scopes.
  doc.Field("security").Append().Field("basicAuth").MakeCollection();

  Builder builder(doc);
  // Every plugin's types are registered before any function is turned into an operation, so
  // arguments and results can reference types from any plugin.
  for (const PluginApi& plugin : plugins) builder.AddTypes(plugin.help.Find("types"));
  for (const PluginApi& plugin : plugins) {
    for (const PluginApi::Function& fn : plugin.functions) AddPluginFunction(builder, plugin, fn);
  }
  AddHostPaths(builder);
  // Each operation is tagged with the plugin that serves it or with "zek-host"; the tags are
  // declared once here, so that a viewer groups and describes them.
  BindingProperty& tags = doc.Field("tags");
  tags.MakeCollection();
  // One tag per plugin, in plugin order, then the host's own tag.
  for (const PluginApi& plugin : plugins) {
    BindingProperty& tag = tags.Append();
    tag.Field("name").SetString(plugin.shortName);
    tag.Field("description").SetString("The functions of the plugin " + plugin.shortName);
  }
  BindingProperty& host = tags.Append();
  host.Field("name").SetString("zek-host");
  host.Field("description")
      .SetString("The host's own paths and its stand-ins for the client's other services");
  // The whole tree is serialized as the JSON text returned.
  return ToJson(doc);
}

}  // namespace Varn::Host
