// The text of a preference file kept one piece per category, so that saving the file after a
// change to one category emits only that category's YAML: the rest of the text is copied from
// the last one. The text is always byte for byte what PreferenceFileText gives the same root;
// block style keeps each top-level member's text independent of its neighbours
// (WriteYamlMember), which is what lets pieces be reused.
#ifndef ZEK_SETTINGS_PREFERENCE_TEXT_CACHE_H_
#define ZEK_SETTINGS_PREFERENCE_TEXT_CACHE_H_

#include <string>
#include <string_view>
#include <vector>

#include "binding/binding_property.h"

namespace Varn::Client::Settings {

class PreferenceTextCache {
 public:
  // Says that the record of `category` may differ from the one the last text was made from.
  // Every change to the root but through Changed (or a Forget) breaks the cache's contract.
  void Changed(std::string_view category);
  // Drops every piece, as when the root was replaced as a whole.
  void Forget();

  // PreferenceFileText(root): empty when that is. Re-emits the categories marked Changed, those
  // not seen before and any that no longer stand in the order they did; copies the others.
  // A failed text leaves the cache as it was, marks included. The view stays valid until the
  // next call.
  std::string_view Text(const BindingProperty& root);

 private:
  struct Piece {
    std::string category;
    size_t offset;  // in text_
    size_t length;
  };
  bool IsChanged(std::string_view category) const;
  // Replaces the pieces of the changed categories in place; false, with nothing changed, when
  // it cannot (a category failed or went, or the members are not the pieces' and the changed
  // ones), which leaves it to a walk of the root.
  bool Update(const BindingProperty& root);

  std::vector<Piece> pieces_;  // in the root's member order when text_ was made
  std::string text_;
  std::vector<std::string> changed_;  // few: the categories written since the last text
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_PREFERENCE_TEXT_CACHE_H_
