// PathTemplate: the host's matcher for the path templates of a plugin's function descriptions,
// written from the boundary header's description of them: "{name}" takes one segment (possibly
// empty), "{+name}" the rest of the path across "/", "{#name}" a "#" and then the rest; all else
// is literal and matches itself. The whole path must be used up; captures try the longest text
// first, and a rest capture stops at a line end. Split into pieces once, when the template is
// given.
#ifndef ZEK_HOST_RUNTIME_PATH_TEMPLATE_H_
#define ZEK_HOST_RUNTIME_PATH_TEMPLATE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Varn::Host {

class PathTemplate {
 public:
  explicit PathTemplate(std::string_view text);

  const std::string& Text() const { return text_; }
  // Names of the parameters, in order of appearance.
  const std::vector<std::string>& ParameterNames() const { return names_; }
  bool Matches(std::string_view path) const;
  // Matches the whole `path`; on success `captures` holds one view into `path` per parameter.
  bool Match(std::string_view path, std::vector<std::string_view>& captures) const;

 private:
  enum class Kind { kLiteral, kSegment, kRest };
  struct Piece {
    Kind kind;
    std::string literal;
  };
  bool MatchFrom(size_t piece, std::string_view path, size_t pos,
                 std::vector<std::string_view>& captures) const;

  std::string text_;
  std::vector<Piece> pieces_;
  std::vector<std::string> names_;
};

// Splits a request path at its first "?" into the path proper and the query after it.
std::pair<std::string_view, std::string_view> SplitPathAndQuery(std::string_view path);

// The query's (name, value) pairs: split on "&" (empty pieces skipped), each piece cut at its
// first "=" (none: an empty value), both sides decoded ("+" a blank, "%XX" a byte; a "%" with
// fewer than two characters after it is dropped, one before two that are not both hexadecimal
// stays with them as three characters). A repeated name keeps its first place and its last value.
std::vector<std::pair<std::string, std::string>> QueryPairs(std::string_view query);

// The value of query parameter `name` as QueryPairs reads it, or `fallback` when absent.
std::string QueryParameter(std::string_view query, std::string_view name,
                           std::string_view fallback = {});

}  // namespace Varn::Host

#endif  // ZEK_HOST_RUNTIME_PATH_TEMPLATE_H_
