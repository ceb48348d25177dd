// The boundary value form in one block: the same cells ToBoundary fills, but every cell array,
// key, text and byte run of the tree is carved from a single accounted heap block, sized by a
// first walk of the tree. The root's own array (or text, or bytes) opens the block, so the root
// cell alone says what to free. A small answer then costs one allocation and one free instead of
// one per key, text and array, which is most of what converting it costs.
#include <cstring>
#include <new>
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

// The bytes a value takes in the block besides its own cell; for containers only their array,
// as their members are counted one by one.
size_t OwnBytes(const BindingProperty& value, const BindingEnumNames* names) {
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

bool IsContainer(const BindingProperty& value) {
  const BindingPropertyType type = value.GetType();
  return type == BindingPropertyType::Collection || type == BindingPropertyType::Structure;
}

size_t BlockSize(const BindingProperty& root, const BindingEnumNames* names) {
  size_t total = OwnBytes(root, names);
  SmallStack<const BindingProperty*> pending;
  if (IsContainer(root)) pending.push(&root);
  while (!pending.empty()) {
    const BindingProperty& value = *pending.pop();
    auto add = [&](const BindingProperty& child) {
      total += OwnBytes(child, names);
      if (IsContainer(child)) pending.push(&child);
    };
    if (value.GetType() == BindingPropertyType::Collection) {
      for (size_t i = 0, count = value.Size(); i < count; ++i) add(value.At(i));
    } else {
      value.ForEachMember([&](std::string_view key, const BindingProperty& member) {
        total += key.size() + 1;
        add(member);
      });
    }
  }
  return total;
}

// Hands out consecutive runs of the block; BlockSize has counted every one of them.
class Carver {
 public:
  explicit Carver(char* block) : next_(block) {}
  char* Take(size_t size) {
    char* run = next_;
    next_ += size;
    return run;
  }
  const char* Text(std::string_view text) {
    char* copy = Take(text.size() + 1);
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
  }

 private:
  char* next_;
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
      cell->kind = PLUGIN_CELL_STRING;
      cell->payload.string.text = carver.Text(text);
      cell->payload.string.length = text.size();
      break;
    }
    case BindingPropertyType::Blob: {
      const std::span<const uint8_t> bytes = value.GetBlob();
      auto* copy = reinterpret_cast<uint8_t*>(carver.Take(bytes.size()));
      if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
      cell->kind = PLUGIN_CELL_BLOB;
      cell->payload.blob.bytes = copy;
      cell->payload.blob.length = bytes.size();
      break;
    }
    case BindingPropertyType::Enum: {
      const BindingEnumValue enumerator = value.GetEnum();
      const char* name = names != nullptr ? names->EnumValueName(enumerator) : nullptr;
      if (name != nullptr) {
        const std::string_view text(name);
        cell->kind = PLUGIN_CELL_STRING;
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
        // The entry owns its key as ToBoundary's do: the answer's release frees it with the
        // block.
        entries[i].keyOwned = 1;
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

void BindingProperty::ToBoundaryBlock(const BindingProperty& value, const BindingEnumNames* names,
                                      PluginCell& cell) {
  cell = EmptyCell();
  const size_t size = BlockSize(value, names);
  // An empty blob still gets a block of its own, as ToBoundary gives it; an empty container has
  // no array, so nothing to free.
  char* block = nullptr;
  if (size != 0 || value.GetType() == BindingPropertyType::Blob) {
    block = static_cast<char*>(HeapAllocate(size));
    if (block == nullptr) throw std::bad_alloc();
  }
  Carver carver(block);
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
}

void BindingProperty::ReleaseBoundaryBlock(PluginCell& cell) {
  HeapFree(BlockOf(cell));
  cell = EmptyCell();
}

}  // namespace Varn
