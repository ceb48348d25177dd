/*
 * Loads the shared boundary table from JSON into BoundaryCases. LoadBoundaryCases reads the whole
 * file, pads it with kRapidJsonScanPadding NUL bytes and parses it with RapidJSON. ReadAll then
 * walks each top-level list and fills one case struct per entry through a single CaseReader. The
 * reader keeps only the first field error and returns a zero or empty value so that reading goes
 * on, and the loader rejects the whole table if any error was recorded.
 */
#include "tests/support/boundary_cases.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <fstream>
#include <sstream>

#include "binding/rapidjson_simd.h"  // must precede the RapidJSON headers

namespace Varn::Testing {
namespace {

// A relative path, so it resolves against the folder the tests run in.
constexpr char kCasesFile[] = "tests/boundary_cases.json";

using Json = rapidjson::Value;

// Reads the table's fields; the first field that is missing or of the wrong kind is the error.
class CaseReader {
 public:
  // An absent or non-string field records an error and yields an empty string; the stored length
  // is used, so embedded NUL characters are kept.
  std::string Text(const Json& object, const char* key) {
    const Json* value = Field(object, key);
    if (value == nullptr || !value->IsString()) {
      Fail(key, "a string");
      return {};
    }
    return std::string(value->GetString(), value->GetStringLength());
  }
  // Absent or null gives nullopt, while any other non-string still fails through Text.
  std::optional<std::string> OptionalText(const Json& object, const char* key) {
    const Json* value = Field(object, key);
    if (value == nullptr || value->IsNull()) return std::nullopt;
    return Text(object, key);
  }
  // IsUint accepts only whole numbers that fit in 32 bits without sign, so -1, 2.5 and 4294967296
  // all fail.
  uint32_t Number(const Json& object, const char* key) {
    const Json* value = Field(object, key);
    if (value == nullptr || !value->IsUint()) {
      Fail(key, "a whole number");
      return 0;
    }
    return value->GetUint();
  }
  bool Flag(const Json& object, const char* key) {
    const Json* value = Field(object, key);
    if (value == nullptr || !value->IsBool()) {
      Fail(key, "true or false");
      return false;
    }
    return value->GetBool();
  }
  std::string Why(const Json& object) { return Text(object, "why"); }
  // On failure this returns a view of a static empty array, so callers can loop over the result
  // without a check.
  Json::ConstArray List(const Json& object, const char* key) {
    static const Json kEmpty(rapidjson::kArrayType);
    const Json* value = Field(object, key);
    if (value == nullptr || !value->IsArray()) {
      Fail(key, "a list");
      return kEmpty.GetArray();
    }
    return value->GetArray();
  }
  // True only for a field that is present and null; an absent field gives false, so the caller
  // goes on to read it and it fails as the wrong kind.
  bool Null(const Json& object, const char* key) {
    const Json* value = Field(object, key);
    return value != nullptr && value->IsNull();
  }

  // Holds the first failure message and stays empty while every field reads.
  std::string error;

 private:
  // A value that is not an object, such as a list item that is a number, counts as missing every
  // field.
  const Json* Field(const Json& object, const char* key) {
    if (!object.IsObject()) return nullptr;
    auto member = object.FindMember(key);
    return member == object.MemberEnd() ? nullptr : &member->value;
  }
  void Fail(const char* key, const char* wanted) {
    // Only the first failure is kept, so later reads of a broken entry cannot overwrite its
    // message.
    if (error.empty()) error = std::string("\"") + key + "\" must be " + wanted;
  }
};

// A non-text item still adds an empty string, so positions keep matching the list, and it records
// an error only if none is there yet.
std::vector<std::string> Texts(CaseReader& reader, const Json& object, const char* key) {
  std::vector<std::string> texts;
  for (const Json& item : reader.List(object, key)) {
    texts.emplace_back(item.IsString() ? item.GetString() : "");
    if (!item.IsString() && reader.error.empty()) reader.error = std::string(key) + ": not text";
  }
  return texts;
}

void ReadAll(CaseReader& reader, const Json& root, BoundaryCases& cases) {
  for (const Json& c : reader.List(root, "paths")) {
    PathCase& out = cases.paths.emplace_back();
    out.pathTemplate = reader.Text(c, "template");
    out.path = reader.Text(c, "path");
    // A null "captures" leaves the optional empty, which means the path must not match, while an
    // empty list means a match with no captures.
    if (!reader.Null(c, "captures")) out.captures = Texts(reader, c, "captures");
    out.why = reader.Why(c);
  }
  for (const Json& c : reader.List(root, "queries")) {
    QueryCase& out = cases.queries.emplace_back();
    out.target = reader.Text(c, "target");
    out.path = reader.Text(c, "path");
    for (const Json& pair : reader.List(c, "pairs")) {
      out.pairs.emplace_back(reader.Text(pair, "name"), reader.Text(pair, "value"));
    }
    out.why = reader.Why(c);
  }
  for (const Json& c : reader.List(root, "methods")) {
    MethodCase& out = cases.methods.emplace_back();
    out.functionMethod = reader.Number(c, "functionMethod");
    out.callName = reader.Text(c, "callName");
    out.requestMethod = reader.Number(c, "requestMethod");
    out.functionName = reader.OptionalText(c, "functionName");
    out.accepted = reader.Flag(c, "accepted");
    out.why = reader.Why(c);
  }
  for (const Json& c : reader.List(root, "events")) {
    cases.events.push_back({reader.Text(c, "path"), reader.Text(c, "name"), reader.Why(c)});
  }
  for (const Json& c : reader.List(root, "wildcards")) {
    cases.wildcards.push_back({reader.Text(c, "pattern"), reader.Text(c, "name"),
                               reader.Flag(c, "matches"), reader.Why(c)});
  }
  for (const Json& c : reader.List(root, "choices")) {
    ChoiceCase& out = cases.choices.emplace_back();
    for (const Json& route : reader.List(c, "routes")) {
      out.routes.push_back({reader.Number(route, "method"), reader.Text(route, "template")});
    }
    out.method = reader.Number(c, "method");
    out.path = reader.Text(c, "path");
    // A null winner means no route serves the request; a number is the serving route's position in
    // routes.
    if (!reader.Null(c, "winner")) out.winner = reader.Number(c, "winner");
    out.why = reader.Why(c);
  }
}

}  // namespace

BoundaryCases LoadBoundaryCases(std::string& error) {
  std::ifstream file(kCasesFile, std::ios::binary);
  if (!file) {
    error = std::string("cannot open ") + kCasesFile;
    return {};
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string json = text.str();
  size_t length = json.size();
  // The padding goes after the text but length leaves it out, so the parser sees only the file's
  // bytes and has NUL bytes to read past their end.
  json.append(kRapidJsonScanPadding, '\0');
  rapidjson::Document document;
  document.Parse(json.data(), length);
  if (document.HasParseError()) {
    // The offset counts bytes into the file.
    error = std::string(kCasesFile) + " at " + std::to_string(document.GetErrorOffset()) + ": " +
            rapidjson::GetParseError_En(document.GetParseError());
    return {};
  }
  CaseReader reader;
  BoundaryCases cases;
  ReadAll(reader, document, cases);
  // Any field error throws away every case read so far and returns an empty table.
  if (!reader.error.empty()) {
    error = std::string(kCasesFile) + ": " + reader.error;
    return {};
  }
  return cases;
}

}  // namespace Varn::Testing
