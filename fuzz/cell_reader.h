// Boundary cells made from fuzz input, as any host may send them: a kind byte, then its payload;
// texts, blobs, counts and keys come from the bytes that follow, and an input that runs out reads
// as zeros. Owned texts and arrays are taken from the library's heap, as the other side of the
// boundary takes them; the caller releases them (BindingProperty::ReleaseBoundary) unless a
// conversion did.
#ifndef ZEK_FUZZ_CELL_READER_H_
#define ZEK_FUZZ_CELL_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "binding/heap.h"
#include "zek/plugin_abi.h"

namespace Varn::Fuzz {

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
                                       ? HeapDuplicateString(text.data(), text.size())
                                       : text.c_str();
        cell.payload.string.length = Byte();
        break;
      }
      case PLUGIN_CELL_BLOB_REF:
      case PLUGIN_CELL_BLOB: {
        const std::string& bytes = Text();
        const auto* start = reinterpret_cast<const uint8_t*>(bytes.data());
        if (cell.kind == PLUGIN_CELL_BLOB) {
          auto* owned = static_cast<uint8_t*>(HeapAllocate(bytes.size()));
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
          auto* cells = static_cast<PluginCell*>(HeapAllocate(count * sizeof(PluginCell)));
          for (size_t i = 0; i < count; ++i) Fill(cells[i], depth - 1);
          cell.payload.collection.cells = count != 0 || Byte() % 2 ? cells : nullptr;
          if (cell.payload.collection.cells == nullptr) HeapFree(cells);
          cell.payload.collection.count = count;
        } else {
          auto* entries =
              static_cast<PluginStructEntry*>(HeapAllocate(count * sizeof(PluginStructEntry)));
          for (size_t i = 0; i < count; ++i) {
            const std::string& key = Text();
            entries[i].key = HeapDuplicateString(key.data(), key.size());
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

  // How many input bytes the cells read so far took.
  size_t Consumed() const { return pos_ < size_ ? pos_ : size_; }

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

}  // namespace Varn::Fuzz

#endif  // ZEK_FUZZ_CELL_READER_H_
