/*
 * Splits a path template into literal and capture pieces once, at construction, then matches
 * request paths against those pieces by backtracking; it also reads query strings into decoded
 * name/value pairs. The constructor fills pieces_ and names_ in the same order, so on success
 * Match's captures line up with ParameterNames. MatchFrom walks the pieces left to right. It
 * compares each literal exactly and, for a capture, tries every end from the longest down,
 * recursing on the remaining pieces. QueryParameter goes through QueryPairs, so it sees the same
 * decoding and the same last-value rule.
 */
#include "host/runtime/path_template.h"

#include <algorithm>

namespace Varn::Host {
namespace {

// Returns -1 for a character that is not a hexadecimal digit, which Decode takes as a sign to keep
// the escape as written.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else if (i + 2 < text.size()) {
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // For example "%2F" gives 2 * 16 + 15 = 47, the byte '/'.
        out += static_cast<char>(high * 16 + low);
      } else {
        out.append(text.substr(i, 3));
      }
      // Skips the two characters after the '%' whether they were decoded or copied.
      i += 2;
    }
  }
  return out;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

PathTemplate::PathTemplate(std::string_view text) : text_(text) {
  std::string literal;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '{') {
      literal += text[i++];
      continue;
    }
    // A '{' with no closing '}' makes the rest of the template its name and ends the parse.
    size_t close = text.find('}', i + 1);
    size_t end = close == std::string_view::npos ? text.size() : close;
    std::string_view name = text.substr(i + 1, end - i - 1);
    Kind kind = Kind::kSegment;
    if (!name.empty() && (name[0] == '+' || name[0] == '#')) {
      // For "{#f}" the '#' joins the pending literal, so the path must hold a '#' just before the
      // captured rest.
      if (name[0] == '#') literal += '#';
      kind = Kind::kRest;
      name.remove_prefix(1);
    }
    // The pending literal is flushed first so the pieces keep template order; two adjacent
    // captures get no literal piece between them.
    if (!literal.empty()) pieces_.push_back({Kind::kLiteral, std::move(literal)});
    literal.clear();
    pieces_.push_back({kind, {}});
    names_.emplace_back(name);
    i = close == std::string_view::npos ? end : end + 1;
  }
  if (!literal.empty()) pieces_.push_back({Kind::kLiteral, std::move(literal)});
}

bool PathTemplate::Matches(std::string_view path) const {
  std::vector<std::string_view> captures;
  return Match(path, captures);
}

bool PathTemplate::Match(std::string_view path, std::vector<std::string_view>& captures) const {
  // Every capture pushed during the search is popped again on failure, so a failed match leaves
  // this empty.
  captures.clear();
  return MatchFrom(0, path, 0, captures);
}

bool PathTemplate::MatchFrom(size_t piece, std::string_view path, size_t pos,
                             std::vector<std::string_view>& captures) const {
  for (; piece < pieces_.size(); ++piece) {
    const Piece& p = pieces_[piece];
    if (p.kind == Kind::kLiteral) {
      // compare clamps the count at the path's end, so a literal longer than the remaining text
      // compares unequal.
      if (path.compare(pos, p.literal.size(), p.literal) != 0) return false;
      pos += p.literal.size();
      continue;
    }
    // A segment capture stops at "/", a rest capture at a line end; try longest first.
    size_t limit = pos;
    while (limit < path.size() &&
           (p.kind == Kind::kRest ? !IsLineEnd(path[limit]) : path[limit] != '/')) {
      ++limit;
    }
    // end counts down from limit to pos inclusive; the decrement in the test reaches pos without
    // wrapping below it. For example pos 3 and limit 5 try ends 5, 4 and 3.
    for (size_t end = limit + 1; end-- > pos;) {
      captures.push_back(path.substr(pos, end - pos));
      if (MatchFrom(piece + 1, path, end, captures)) return true;
      // Undoes this attempt so captures holds only the choices on the accepted path.
      captures.pop_back();
    }
    return false;
  }
  // All pieces are used; the match also needs the path to be fully used.
  return pos == path.size();
}

std::pair<std::string_view, std::string_view> SplitPathAndQuery(std::string_view path) {
  size_t mark = path.find('?');
  if (mark == std::string_view::npos) return {path, {}};
  return {path.substr(0, mark), path.substr(mark + 1)};
}

std::vector<std::pair<std::string, std::string>> QueryPairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    size_t amp = query.find('&');
    // With no '&', substr(0, npos) takes the whole remainder as the last piece.
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string name = Decode(piece.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : Decode(piece.substr(eq + 1));
    // A linear search over the pairs read so far finds an earlier entry with the same name.
    auto known = std::find_if(pairs.begin(), pairs.end(),
                              [&](const auto& pair) { return pair.first == name; });
    if (known != pairs.end()) {
      known->second = std::move(value);
    } else {
      pairs.emplace_back(std::move(name), std::move(value));
    }
  }
  return pairs;
}

std::string QueryParameter(std::string_view query, std::string_view name,
                           std::string_view fallback) {
  for (auto& [key, value] : QueryPairs(query)) {
    if (key == name) return std::move(value);
  }
  return std::string(fallback);
}

}  // namespace Varn::Host
