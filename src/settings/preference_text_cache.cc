/*
 * Builds a preference file's text from cached per-category pieces and rewrites only the categories
 * marked through Changed. Text first tries Update, which splices the changed pieces into text_ in
 * place and moves the offsets behind them. When Update refuses, a walk of the root copies runs of
 * unchanged old text and writes every other member anew. Both paths clear the marks only once the
 * new text stands. A failure returns before pieces_, text_ or the marks are touched.
 */
#include "settings/preference_text_cache.h"

#include <algorithm>

#include "binding/yaml_writer.h"
#include "settings/preference_file.h"

namespace Varn::Client::Settings {

void PreferenceTextCache::Changed(std::string_view category) {
  // Marks are kept without duplicates, so Update writes each category once and its count of new
  // pieces stays exact.
  if (!IsChanged(category)) changed_.emplace_back(category);
}

void PreferenceTextCache::Forget() {
  pieces_.clear();
  text_.clear();
  changed_.clear();
}

bool PreferenceTextCache::IsChanged(std::string_view category) const {
  return std::find(changed_.begin(), changed_.end(), category) != changed_.end();
}

bool PreferenceTextCache::Update(const BindingProperty& root) {
  // The members stand in the byte order of their names, and so do the pieces: a changed
  // category is found, or its place made, by a binary search instead of a walk of the root.
  std::vector<std::string> texts;
  texts.reserve(changed_.size());
  size_t added = 0;
  for (const std::string& category : changed_) {
    const BindingProperty* record = root.TryFind(category);
    if (record == nullptr) return false;  // removed: the walk rebuilds the pieces
    texts.push_back(WriteYamlMember(category, *record, nullptr, kPreferenceLineBreak));
    if (texts.back().empty()) return false;
    auto at = std::lower_bound(
        pieces_.begin(), pieces_.end(), category,
        [](const Piece& piece, const std::string& name) { return piece.category < name; });
    // A category without a piece is a new member. Counting it lets the size check below send a
    // root with members added without a mark, or removed, to the walk: pieces A and C with marks
    // on a new B and on C pass, because 2 + 1 = 3.
    if (at == pieces_.end() || at->category != category) ++added;
  }
  if (root.Size() != pieces_.size() + added) return false;
  for (size_t i = 0; i < changed_.size(); ++i) {
    const std::string& category = changed_[i];
    const std::string& piece = texts[i];
    auto at = std::lower_bound(
        pieces_.begin(), pieces_.end(), category,
        [](const Piece& piece, const std::string& name) { return piece.category < name; });
    // A new category takes the offset of the piece it goes before, or the end of the text after
    // the last piece: with A(0,10), C(10,5) and a new 7-byte B, B lands at 10 and C moves to 17.
    size_t offset = at == pieces_.end() ? text_.size() : at->offset;
    size_t old_length = 0;
    if (at != pieces_.end() && at->category == category) {
      old_length = at->length;
      at->length = piece.size();
    } else {
      at = pieces_.insert(at, Piece{category, offset, piece.size()});
    }
    text_.replace(offset, old_length, piece);
    const ptrdiff_t shift = static_cast<ptrdiff_t>(piece.size() - old_length);
    // A shorter piece gives a negative shift, which moves every later piece back.
    if (shift != 0) {
      for (auto next = at + 1; next != pieces_.end(); ++next) {
        next->offset = static_cast<size_t>(static_cast<ptrdiff_t>(next->offset) + shift);
      }
    }
  }
  changed_.clear();
  return true;
}

std::string_view PreferenceTextCache::Text(const BindingProperty& root) {
  if (root.GetType() != BindingPropertyType::Structure || root.Size() == 0) {
    // No members to keep apart (an empty structure writes "{}").
    Forget();
    text_ = PreferenceFileText(root);
    return text_;
  }
  // A cache without pieces has nothing to splice into, so the walk builds it.
  if (!pieces_.empty() && Update(root)) return text_;
  std::string text;
  text.reserve(text_.size() + 4096);
  std::vector<Piece> pieces;
  pieces.reserve(root.Size());
  // Unchanged pieces that follow each other in the old text are copied in one run.
  size_t run_begin = 0;
  size_t run_end = 0;
  // Appends the pending run of old text as one copy and empties the run; an empty run appends
  // nothing.
  auto flush_run = [&] {
    text.append(text_, run_begin, run_end - run_begin);
    run_begin = run_end = 0;
  };
  size_t next_old = 0;
  bool ok = true;
  root.ForEachMember([&](std::string_view category, const BindingProperty& record) {
    // The member walk cannot be stopped, so after a failure each remaining member is skipped.
    if (!ok) return;
    // Only the next old piece in order can be reused. Once an old category is gone from the root,
    // next_old stays on it and every later member is written anew.
    if (next_old < pieces_.size() && pieces_[next_old].category == category) {
      const Piece& old = pieces_[next_old++];
      if (!IsChanged(category)) {
        // A piece that does not follow the run, or that is the first of one, starts a new run at
        // its old offset. Its new offset counts the run bytes not yet appended: with old A(0,10),
        // B(10,5) and C(15,8) and B rewritten to 6 bytes, C starts a run at 15 and lands at 16.
        if (run_end != old.offset || run_begin == run_end) {
          flush_run();
          run_begin = run_end = old.offset;
        }
        pieces.push_back(Piece{old.category, text.size() + (run_end - run_begin), old.length});
        run_end += old.length;
        return;
      }
    }
    flush_run();
    std::string piece = WriteYamlMember(category, record, nullptr, kPreferenceLineBreak);
    if (piece.empty()) {
      ok = false;
      return;
    }
    pieces.push_back(Piece{std::string(category), text.size(), piece.size()});
    text += piece;
  });
  // A failed member leaves pieces_, text_ and the marks as they were, and the caller gets an empty
  // view.
  if (!ok) return {};
  flush_run();
  pieces_ = std::move(pieces);
  text_ = std::move(text);
  changed_.clear();
  return text_;
}

}  // namespace Varn::Client::Settings
