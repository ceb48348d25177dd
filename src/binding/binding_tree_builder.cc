#include "binding/binding_tree_builder.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "binding/binding_arena.h"
#include "binding/binding_member_tree.h"
#include "binding/text_compare.h"

namespace Varn {
namespace {

using Node = BindingMemberNode;

uint64_t SeenBit(const BindingInternedString* key) {
  return uint64_t{1} << ((reinterpret_cast<uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15u >> 58);
}

}  // namespace

// One allocation: the header, then keys, children, order and rank.
struct BindingTreeBuilder::Shape {
  uint32_t count;
  // The keys' texts beside the keys: looking a key up reads this array, not the records.
  std::string_view* texts;
  BindingInternedString** keys;  // in arrival order, each holding a count
  Shape** children;              // what the value of each member reported, learnt as we go
  uint32_t* order;               // order[j]: arrival index of the j-th key in key order
  uint32_t* rank;                // rank[i]: place of key i in key order (order's inverse)
};

void BindingTreeBuilder::OpenStructure(BindingProperty& value) {
  if (arena_ == nullptr) arena_ = value.arena_;
  // Room ahead, so that the usual member is added without a growth that could throw.
  if (pending_.capacity() == 0) pending_.reserve(kMaxPending);
  Frame frame = NewFrame(value, true);
  // A structure that already has members (a repeated key) takes the rest through Field.
  if (reinterpret_cast<BindingMemberTree*>(value.payload_)->count != 0) {
    frame.batching = false;
    frame.expected = nullptr;
  }
  frames_.push_back(frame);
}

BindingTreeBuilder::Shape* BindingTreeBuilder::ExpectedMemberChild(const Frame& parent) const {
  const uint32_t position = pending_[parent.pendingStart + parent.lastIndex].expected;
  Shape* learnt = position == kNone ? nullptr : parent.expected->children[position];
  return learnt != nullptr ? learnt : parent.sibling;
}

BindingMemberNode* BindingTreeBuilder::NewMember(BindingInternedString* key, uint32_t expected) {
  void* block;
  try {
    pending_.push_back({nullptr, nullptr, expected});
    block = arena_->AllocateBlock(sizeof(Node));
  } catch (...) {
    if (!pending_.empty() && pending_.back().node == nullptr) pending_.pop_back();
    arena_->Release(key);
    throw;
  }
  Node* node = new (block) Node{nullptr, nullptr, nullptr, key, BindingProperty(), 1};
  node->value.arena_ = arena_;
  node->value.ownsArena_ = 0;
  pending_.back().node = node;
  return node;
}

uint32_t BindingTreeBuilder::FindPending(const Frame& frame,
                                         const BindingInternedString* key) const {
  for (size_t i = frame.pendingStart; i < pending_.size(); ++i) {
    if (pending_[i].node->key == key) return static_cast<uint32_t>(i - frame.pendingStart);
  }
  return kNone;
}

BindingProperty* BindingTreeBuilder::Member(std::string_view name,
                                            BindingProperty::TextCheck accept) {
  Frame& frame = frames_.back();
  const size_t index = pending_.size() - frame.pendingStart;
  // The usual case, kept short: the key the shape expects next, in a structure whose keys all
  // came from its shape (so none can repeat), with room in pending_ (so nothing can throw once
  // the node is had).
  if (const Shape* expected = frame.expected;
      expected != nullptr && frame.batching && frame.allExpected && index < kMaxPending &&
      frame.cursor < expected->count && pending_.size() < pending_.capacity() &&
      SameText(expected->texts[frame.cursor], name)) {
    const uint32_t position = frame.cursor;
    BindingInternedString* key = expected->keys[position];
    Node* node = new (arena_->AllocateBlock(sizeof(Node)))
        Node{nullptr, nullptr, nullptr, key, BindingProperty(), 1};
    node->value.arena_ = arena_;
    node->value.ownsArena_ = 0;
    BindingArena::AddRef(key);
    pending_.push_back({node, nullptr, position});
    frame.cursor = position + 1;
    if (position != index) frame.exact = false;
    if (frame.chained) {
      auto* tree = reinterpret_cast<BindingMemberTree*>(frame.value->payload_);
      const uint32_t rank = expected->rank[position];
      if (tree->last == nullptr ||
          (frame.lastRank != kNone ? rank > frame.lastRank
                                   : CompareText(key->Text(), tree->last->key->Text()) > 0)) {
        frame.lastRank = rank;
        if (tree->last != nullptr) {
          tree->last->next = node;
        } else {
          tree->first = node;
        }
        tree->last = node;
        ++tree->count;
      } else {
        frame.chained = false;  // the close sorts them all
      }
    }
    frame.lastIndex = static_cast<uint32_t>(index);
    return &node->value;
  }
  if (frame.batching && index >= kMaxPending) Spill(frame);
  if (!frame.batching) {
    frame.lastIndex = kNone;
    return frame.value->Field(name, accept);
  }
  // The expected key, or one a little further on when this record lacks some.
  uint32_t position = kNone;
  if (const Shape* expected = frame.expected) {
    const uint32_t end = std::min(expected->count, frame.cursor + kLookahead);
    for (uint32_t i = frame.cursor; i < end; ++i) {
      if (SameText(expected->texts[i], name)) {
        position = i;
        break;
      }
    }
  }
  BindingInternedString* key;
  bool counted = false;
  if (position != kNone) {
    key = frame.expected->keys[position];
    frame.cursor = position + 1;
    if (position != index) frame.exact = false;
  } else {
    key = name.empty() ? BindingArena::EmptyString() : arena_->Intern(name, accept);
    if (key == nullptr) return nullptr;
    counted = true;
    frame.exact = false;
    if (frame.allExpected) {
      // From here on keys may repeat: `seen` starts to count, with the keys so far.
      frame.allExpected = false;
      frame.seen = 0;
      for (size_t i = frame.pendingStart; i < pending_.size(); ++i) {
        frame.seen |= SeenBit(pending_[i].node->key);
      }
    }
  }
  auto* tree = reinterpret_cast<BindingMemberTree*>(frame.value->payload_);
  bool append = false;
  if (frame.chained) {
    // Within one shape the ranks tell the order; otherwise the texts do.
    const uint32_t rank = position != kNone ? frame.expected->rank[position] : kNone;
    append = tree->last == nullptr || (rank != kNone && frame.lastRank != kNone
                                           ? rank > frame.lastRank
                                           : CompareText(key->Text(), tree->last->key->Text()) > 0);
    if (append) {
      frame.lastRank = rank;
    } else {
      frame.chained = false;  // the close sorts them all
    }
  }
  // Expected keys are distinct and taken in order, and ascending keys are distinct, so only a
  // structure that also had other keys can meet one twice.
  const uint64_t bit = frame.allExpected ? 0 : SeenBit(key);
  if (!append && (frame.seen & bit) != 0) {
    const uint32_t found = FindPending(frame, key);
    if (found != kNone) {
      if (counted) arena_->Release(key);  // the member holds its own count
      frame.lastIndex = found;
      return &pending_[frame.pendingStart + found].node->value;
    }
  }
  frame.seen |= bit;
  if (!counted) BindingArena::AddRef(key);
  Node* node = NewMember(key, position);
  if (append) {
    if (tree->last != nullptr) {
      tree->last->next = node;
    } else {
      tree->first = node;
    }
    tree->last = node;
    ++tree->count;
  }
  frame.lastIndex = static_cast<uint32_t>(index);
  return &node->value;
}

void BindingTreeBuilder::CloseStructure() {
  Frame& frame = frames_.back();
  Shape* report = frame.batching ? Link(frame, true) : nullptr;
  frames_.pop_back();
  Report(report);
}

void BindingTreeBuilder::Spill(Frame& frame) noexcept {
  Link(frame, false);
  frame.batching = false;
  frame.expected = nullptr;
}

BindingTreeBuilder::Shape* BindingTreeBuilder::NewShape(const Pending* members, size_t count,
                                                        const uint32_t* order) noexcept {
  if (shapeKeys_ + count > kMaxShapeKeys) return nullptr;
  const size_t bytes =
      sizeof(Shape) + count * (sizeof(std::string_view) + 2 * sizeof(void*) + 2 * sizeof(uint32_t));
  auto* shape = static_cast<Shape*>(std::malloc(bytes));
  if (shape == nullptr) return nullptr;
  try {
    shapes_.push_back(shape);
  } catch (...) {
    std::free(shape);
    return nullptr;
  }
  shape->count = static_cast<uint32_t>(count);
  shape->texts = reinterpret_cast<std::string_view*>(shape + 1);
  shape->keys = reinterpret_cast<BindingInternedString**>(shape->texts + count);
  shape->children = reinterpret_cast<Shape**>(shape->keys + count);
  shape->order = reinterpret_cast<uint32_t*>(shape->children + count);
  shape->rank = shape->order + count;
  for (size_t i = 0; i < count; ++i) {
    shape->keys[i] = members[i].node->key;
    shape->texts[i] = shape->keys[i]->Text();
    BindingArena::AddRef(shape->keys[i]);
    shape->children[i] = members[i].child;
    shape->order[i] = order[i];
    shape->rank[order[i]] = static_cast<uint32_t>(i);
  }
  shapeKeys_ += count;
  return shape;
}

BindingTreeBuilder::Shape* BindingTreeBuilder::Link(Frame& frame, bool learn) noexcept {
  const size_t count = pending_.size() - frame.pendingStart;
  if (count == 0) return frame.expected;
  Pending* members = pending_.data() + frame.pendingStart;
  Shape* shape = frame.expected;
  // Members that came in ascending order are chained already; the rest are linked below.
  uint32_t sorted[kMaxPending];
  const uint32_t* order = sorted;
  if (shape != nullptr && frame.allExpected) {
    // Every key is the shape's: its ranks give the order, with no comparison of texts.
    for (size_t i = 0; i < count; ++i) {
      if (members[i].child != nullptr) shape->children[members[i].expected] = members[i].child;
    }
    if (frame.exact && count == shape->count) {
      order = shape->order;
    } else if (!frame.chained) {
      uint32_t slots[kMaxPending];
      std::fill(slots, slots + shape->count, kNone);
      for (size_t i = 0; i < count; ++i) {
        slots[shape->rank[members[i].expected]] = static_cast<uint32_t>(i);
      }
      size_t next = 0;
      for (uint32_t j = 0; j < shape->count; ++j) {
        if (slots[j] != kNone) sorted[next++] = slots[j];
      }
    }
  } else {
    for (size_t i = 0; i < count; ++i) sorted[i] = static_cast<uint32_t>(i);
    if (!frame.chained) {
      std::sort(sorted, sorted + count, [members](uint32_t a, uint32_t b) {
        return CompareText(members[a].node->key->Text(), members[b].node->key->Text()) < 0;
      });
    }
    shape = learn ? NewShape(members, count, sorted) : nullptr;
  }
  if (!frame.chained) {
    auto* tree = reinterpret_cast<BindingMemberTree*>(frame.value->payload_);
    Node* previous = members[order[0]].node;
    tree->first = previous;
    for (size_t j = 1; j < count; ++j) {
      Node* node = members[order[j]].node;
      previous->next = node;
      previous = node;
    }
    previous->next = nullptr;
    tree->last = previous;
    tree->count = count;
    tree->root = nullptr;  // built from the chain at the first lookup
  }
  pending_.resize(frame.pendingStart);
  return shape;
}

void BindingTreeBuilder::Settle() noexcept {
  // Innermost first: each structure's members lie in pending_ after its parent's.
  for (size_t i = frames_.size(); i-- > 0;) {
    Frame& frame = frames_[i];
    if (!frame.isStructure || !frame.batching) continue;
    Spill(frame);
    frame.lastIndex = kNone;  // its pending entries are gone
  }
}

void BindingTreeBuilder::Finish() noexcept {
  while (!frames_.empty()) {
    Frame& frame = frames_.back();
    if (frame.isStructure && frame.batching) Link(frame, false);
    frames_.pop_back();
  }
  for (Shape* shape : shapes_) {
    for (uint32_t i = 0; i < shape->count; ++i) arena_->Release(shape->keys[i]);
    std::free(shape);
  }
  shapes_.clear();
  shapeKeys_ = 0;
  arena_ = nullptr;
}

}  // namespace Varn
