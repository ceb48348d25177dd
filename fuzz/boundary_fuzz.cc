// Any boundary cells the host may send: FromBoundary converts them or fails with its message,
// never reads outside what the cells point to, and a tree it builds crosses back with ToBoundary
// and converts again to an equal tree. The input bytes describe the cells: a kind byte, then its
// payload; texts, blobs, counts and keys come from the bytes that follow. Owned texts and arrays
// are taken from the library's heap, as the other side of the boundary takes them.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "binding/binding_property.h"
#include "binding/heap.h"

namespace {

class CellReader {
 public:
  CellReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  void Fill(PluginCell& cell, int depth) {
    cell = PluginCell{};
    const uint8_t kind = Byte();
    cell.kind = kind % 12;  // 11 is no kind at all
    switch (cell.kind) {
      case PLUGIN_CELL_BOOL:
        cell.payload.boolean = Byte();
        break;
      case PLUGIN_CELL_SIGNED:
      case PLUGIN_CELL_UNSIGNED:
      case PLUGIN_CELL_FLOAT:
        cell.payload.u64 = Word();
        break;
      case PLUGIN_CELL_STRING_REF:
      case PLUGIN_CELL_STRING: {
        // The length word is whatever the sender says; the text ends at its NUL.
        const std::string& text = Text();
        cell.payload.string.text = cell.kind == PLUGIN_CELL_STRING
                                       ? Varn::HeapDuplicateString(text.data(), text.size())
                                       : text.c_str();
        cell.payload.string.length = Byte();
        break;
      }
      case PLUGIN_CELL_BLOB_REF:
      case PLUGIN_CELL_BLOB: {
        const std::string& bytes = Text();
        const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
        if (cell.kind == PLUGIN_CELL_BLOB) {
          auto* owned = static_cast<uint8_t*>(Varn::HeapAllocate(bytes.size()));
          if (!bytes.empty()) std::memcpy(owned, start, bytes.size());
          start = owned;
        }
        cell.payload.blob.bytes = start;
        cell.payload.blob.length = bytes.size();
        break;
      }
      case PLUGIN_CELL_COLLECTION:
      case PLUGIN_CELL_STRUCTURE: {
        const size_t count = depth > 0 ? Byte() % 8 : 0;
        if (cell.kind == PLUGIN_CELL_COLLECTION) {
          auto* cells = static_cast<PluginCell*>(Varn::HeapAllocate(count * sizeof(PluginCell)));
          for (size_t i = 0; i < count; ++i) Fill(cells[i], depth - 1);
          cell.payload.collection.cells = count != 0 || Byte() % 2 ? cells : nullptr;
          if (cell.payload.collection.cells == nullptr) Varn::HeapFree(cells);
          cell.payload.collection.count = count;
        } else {
          auto* entries = static_cast<PluginStructEntry*>(
              Varn::HeapAllocate(count * sizeof(PluginStructEntry)));
          for (size_t i = 0; i < count; ++i) {
            const std::string& key = Text();
            entries[i].key = Varn::HeapDuplicateString(key.data(), key.size());
            entries[i].keyOwned = 1;
            Fill(entries[i].value, depth - 1);
          }
          cell.payload.structure.entries = entries;
          cell.payload.structure.count = count;
        }
        break;
      }
      default:
        break;
    }
  }

 private:
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint64_t Word() {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = word << 8 | Byte();
    return word;
  }
  // Texts live until the reader is gone; a deque never moves them.
  const std::string& Text() {
    const size_t length = Byte() % 16;
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(Byte());
    return texts_.emplace_back(std::move(text));
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  std::deque<std::string> texts_;
};

bool Same(const Varn::BindingProperty& a, const Varn::BindingProperty& b) {
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case Varn::BindingPropertyType::Float:
      return std::bit_cast<uint64_t>(a.GetFloat()) == std::bit_cast<uint64_t>(b.GetFloat());
    case Varn::BindingPropertyType::Collection:
      if (a.Size() != b.Size()) return false;
      for (size_t i = 0; i < a.Size(); ++i) {
        if (!Same(a.At(i), b.At(i))) return false;
      }
      return true;
    case Varn::BindingPropertyType::Structure: {
      bool same = a.Size() == b.Size();
      a.ForEachMember([&](std::string_view key, const Varn::BindingProperty& member) {
        same = same && Same(member, b.Find(key));
      });
      return same;
    }
    default:
      return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CellReader reader(data, size);
  PluginBoundaryResult result{};
  reader.Fill(result.value, 6);
  Varn::BindingProperty target;
  const bool converted = Varn::BindingProperty::FromBoundary(result, target, result.value, "f");
  if (converted == (result.failed != 0)) std::abort();
  if (converted != (result.errorText == nullptr)) std::abort();
  // A failure has already released the cells.
  if (!converted && result.value.kind != PLUGIN_CELL_EMPTY) std::abort();
  Varn::BindingProperty::ReleaseBoundary(result.value);
  Varn::HeapFree(result.errorText);
  if (!converted) return 0;

  PluginBoundaryResult back{};
  Varn::BindingProperty::ToBoundary(target, nullptr, back.value);
  Varn::BindingProperty again;
  if (!Varn::BindingProperty::FromBoundary(back, again, back.value, "f")) std::abort();
  Varn::BindingProperty::ReleaseBoundary(back.value);
  if (!Same(again, target)) std::abort();
  return 0;
}
