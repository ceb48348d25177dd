// The boundary value form in one block: the same cells ToBoundary fills, but every cell array,
// key, text and byte run of the tree is carved from a single accounted heap block, sized by a
// first walk of the tree. The root's own array (or text, or bytes) opens the block, so the root
// cell alone says what to free. A small answer then costs one allocation and one free instead of
// one per key, text and array, which is most of what converting it costs. A loan
// (BindingBoundaryLoan) takes the same walk with its texts, keys and bytes lent instead of copied.
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "binding/binding_property.h"
#include "binding/heap.h"
#include "binding/small_stack.h"

namespace Varn {
namespace {

PluginCell EmptyCell() {
  PluginCell cell;
  std::memset(&cell, 0, sizeof cell);
  return cell;
}

bool IsContainer(const BindingProperty& value) {
  const BindingPropertyType type = value.GetType();
  return type == BindingPropertyType::Collection || type == BindingPropertyType::Structure;
}

// Whether texts, keys and bytes are copied into the block (ToBoundaryBlock) or lent, pointing into
// the value (BindingBoundaryLoan), where only the cell arrays come from the block.
enum class Texts { kCopied, kLent };

// The bytes a value takes in the block besides its own cell; for containers only their array,
// as their members are counted one by one.
size_t OwnBytes(const BindingProperty& value, const BindingEnumNames* names, Texts texts) {
  if (texts == Texts::kLent && !IsContainer(value)) return 0;
  switch (value.GetType()) {
    case BindingPropertyType::String:
      return value.GetString().size() + 1;
    case BindingPropertyType::Blob:
      return value.GetBlob().size();
    case BindingPropertyType::Enum: {
      const char* name = names != nullptr ? names->EnumValueName(value.GetEnum()) : nullptr;
      return name != nullptr ? std::strlen(name) + 1 : 0;
    }
    case BindingPropertyType::Collection:
      return value.Size() * sizeof(PluginCell);
    case BindingPropertyType::Structure:
      return value.Size() * sizeof(PluginStructEntry);
    default:
      return 0;
  }
}

size_t BlockSize(const BindingProperty& root, const BindingEnumNames* names, Texts texts) {
  size_t total = OwnBytes(root, names, texts);
  SmallStack<const BindingProperty*> pending;
  if (IsContainer(root)) pending.push(&root);
  while (!pending.empty()) {
    const BindingProperty& value = *pending.pop();
    auto add = [&](const BindingProperty& child) {
      total += OwnBytes(child, names, texts);
      if (IsContainer(child)) pending.push(&child);
    };
    if (value.GetType() == BindingPropertyType::Collection) {
      for (size_t i = 0, count = value.Size(); i < count; ++i) add(value.At(i));
    } else {
      value.ForEachMember([&](std::string_view key, const BindingProperty& member) {
        if (texts == Texts::kCopied) total += key.size() + 1;
        add(member);
      });
    }
  }
  return total;
}

// Hands out consecutive runs of the block; BlockSize has counted every one of them. Lent texts
// and bytes are not copied: the run is the value's own.
class Carver {
 public:
  Carver(char* block, Texts texts) : next_(block), texts_(texts) {}
  char* Take(size_t size) {
    char* run = next_;
    next_ += size;
    return run;
  }
  // Stored texts keep a closing NUL, as the cell form requires of a lent one too.
  const char* Text(std::string_view text) {
    if (texts_ == Texts::kLent) return text.data();
    char* copy = Take(text.size() + 1);
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
  }
  const uint8_t* Bytes(std::span<const uint8_t> bytes) {
    if (texts_ == Texts::kLent) return bytes.data();
    auto* copy = reinterpret_cast<uint8_t*>(Take(bytes.size()));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
  }
  uint32_t StringKind() const {
    return texts_ == Texts::kLent ? PLUGIN_CELL_STRING_REF : PLUGIN_CELL_STRING;
  }
  uint32_t BlobKind() const {
    return texts_ == Texts::kLent ? PLUGIN_CELL_BLOB_REF : PLUGIN_CELL_BLOB;
  }
  uint8_t KeyOwned() const { return texts_ == Texts::kLent ? 0 : 1; }

 private:
  char* next_;
  Texts texts_;
};

struct ToPair {
  const BindingProperty* value;
  PluginCell* cell;
};

// As ToBoundary's FillCell, with every run carved from the block and nothing that can fail.
// REQUIRES: `cell` is Empty (zeroed). Fields are written in place: a cell composed on the stack
// and copied whole costs a stalled load on every cell.
void FillCell(const BindingProperty& value, const BindingEnumNames* names, PluginCell* cell,
              Carver& carver, SmallStack<ToPair>& queue) {
  switch (value.GetType()) {
    case BindingPropertyType::Empty:
      break;
    case BindingPropertyType::Bool:
      cell->kind = PLUGIN_CELL_BOOL;
      cell->payload.boolean = value.GetBool() ? 1 : 0;
      break;
    case BindingPropertyType::Signed:
      cell->kind = PLUGIN_CELL_SIGNED;
      cell->payload.i64 = value.GetSigned();
      break;
    case BindingPropertyType::Unsigned:
      cell->kind = PLUGIN_CELL_UNSIGNED;
      cell->payload.u64 = value.GetUnsigned();
      break;
    case BindingPropertyType::Float:
      cell->kind = PLUGIN_CELL_FLOAT;
      cell->payload.f64 = value.GetFloat();
      break;
    case BindingPropertyType::String: {
      const std::string_view text = value.GetString();
      cell->kind = carver.StringKind();
      cell->payload.string.text = carver.Text(text);
      cell->payload.string.length = text.size();
      break;
    }
    case BindingPropertyType::Blob: {
      const std::span<const uint8_t> bytes = value.GetBlob();
      cell->kind = carver.BlobKind();
      cell->payload.blob.bytes = carver.Bytes(bytes);
      cell->payload.blob.length = bytes.size();
      break;
    }
    case BindingPropertyType::Enum: {
      const BindingEnumValue enumerator = value.GetEnum();
      const char* name = names != nullptr ? names->EnumValueName(enumerator) : nullptr;
      if (name != nullptr) {
        const std::string_view text(name);
        cell->kind = carver.StringKind();
        cell->payload.string.text = carver.Text(text);
        cell->payload.string.length = text.size();
      } else {
        cell->kind = PLUGIN_CELL_SIGNED;
        cell->payload.i64 = enumerator.value;
      }
      break;
    }
    case BindingPropertyType::Collection: {
      const size_t count = value.Size();
      PluginCell* cells = nullptr;
      if (count != 0) {
        cells = reinterpret_cast<PluginCell*>(carver.Take(count * sizeof(PluginCell)));
        std::memset(static_cast<void*>(cells), 0, count * sizeof(PluginCell));
      }
      cell->kind = PLUGIN_CELL_COLLECTION;
      cell->payload.collection.cells = cells;
      cell->payload.collection.count = count;
      for (size_t i = 0; i < count; ++i) queue.push({&value.At(i), &cells[i]});
      break;
    }
    case BindingPropertyType::Structure: {
      const size_t count = value.Size();
      PluginStructEntry* entries = nullptr;
      if (count != 0) {
        entries =
            reinterpret_cast<PluginStructEntry*>(carver.Take(count * sizeof(PluginStructEntry)));
        std::memset(static_cast<void*>(entries), 0, count * sizeof(PluginStructEntry));
      }
      cell->kind = PLUGIN_CELL_STRUCTURE;
      cell->payload.structure.entries = entries;
      cell->payload.structure.count = count;
      size_t i = 0;
      value.ForEachMember([&](std::string_view key, const BindingProperty& member) {
        entries[i].key = carver.Text(key);
        // A copied key is owned as ToBoundary's are: the answer's release frees it with the
        // block.
        entries[i].keyOwned = carver.KeyOwned();
        queue.push({&member, &entries[i].value});
        ++i;
      });
      break;
    }
  }
}

// The block a tree of ToBoundaryBlock starts with, or null when it has none.
void* BlockOf(const PluginCell& cell) {
  switch (cell.kind) {
    case PLUGIN_CELL_STRING:
      return const_cast<char*>(cell.payload.string.text);
    case PLUGIN_CELL_BLOB:
      return const_cast<uint8_t*>(cell.payload.blob.bytes);
    case PLUGIN_CELL_COLLECTION:
      return cell.payload.collection.cells;
    case PLUGIN_CELL_STRUCTURE:
      return cell.payload.structure.entries;
    default:
      return nullptr;
  }
}

}  // namespace

namespace {

// Fills `cell` for `value` with every run from one block, and returns the block (null when the
// tree needs none). Throws std::bad_alloc with nothing held.
void* FillFromOneBlock(const BindingProperty& value, const BindingEnumNames* names, Texts texts,
                       PluginCell& cell) {
  cell = EmptyCell();
  const size_t size = BlockSize(value, names, texts);
  // An empty blob still gets a block of its own, as ToBoundary gives it; an empty container has
  // no array, so nothing to free.
  char* block = nullptr;
  if (size != 0 || (texts == Texts::kCopied && value.GetType() == BindingPropertyType::Blob)) {
    block = static_cast<char*>(HeapAllocate(size));
    if (block == nullptr) throw std::bad_alloc();
  }
  Carver carver(block, texts);
  SmallStack<ToPair> queue;
  try {
    FillCell(value, names, &cell, carver, queue);
    while (!queue.empty()) {
      const ToPair pair = queue.pop();
      FillCell(*pair.value, names, pair.cell, carver, queue);
    }
  } catch (...) {
    // Only the queue can fail to grow; the cells are all in the block.
    HeapFree(block);
    cell = EmptyCell();
    throw;
  }
  return block;
}

}  // namespace

void BindingProperty::ToBoundaryBlock(const BindingProperty& value, const BindingEnumNames* names,
                                      PluginCell& cell) {
  (void)FillFromOneBlock(value, names, Texts::kCopied, cell);
}

void BindingProperty::ReleaseBoundaryBlock(PluginCell& cell) {
  HeapFree(BlockOf(cell));
  cell = EmptyCell();
}

BindingBoundaryLoan::BindingBoundaryLoan(const BindingProperty& value,
                                         const BindingEnumNames* names)
    : block_(FillFromOneBlock(value, names, Texts::kLent, cell_)) {}

BindingBoundaryLoan::~BindingBoundaryLoan() { HeapFree(block_); }

}  // namespace Varn
