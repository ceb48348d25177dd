/*
 * Hands out 4096-byte pages carved from 65536-byte regions, sixteen per region. Every free page
 * sits on one doubly linked list whose links live in the pages themselves. TakePage pops the list
 * head, reserving and splitting a fresh region when the list is empty. GivePage and GivePages push
 * pages back and count each region's free pages in a map keyed by base address. A region whose
 * pages are all free again is either kept as spare, up to SpareLimitLocked, or unlinked and
 * released.
 */
#include "binding/binding_page_pool.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include "binding/region_memory.h"

namespace Varn {

BindingPagePool::RegionSource BindingPagePool::SystemRegions() {
  return RegionSource{&ReserveRegion, &ReleaseRegion};
}

BindingPagePool::BindingPagePool(RegionSource source) : source_(source) {}

BindingPagePool::~BindingPagePool() {
  for (auto& [base, region] : regions_) {
    // Each region goes back through the source stored with it, not the current source_, so a
    // SetRegionSource call in between still pairs every reservation with its own release.
    region.source.release(reinterpret_cast<void*>(base), kRegionSize);
  }
}

BindingPagePool& BindingPagePool::Instance() {
  // Never destroyed: arenas of static values may still give pages back during exit.
  static BindingPagePool* const pool = new BindingPagePool();
  return *pool;
}

void BindingPagePool::PushFree(FreePage* page) {
  page->prev = nullptr;
  page->next = freeHead_;
  if (freeHead_ != nullptr) freeHead_->prev = page;
  freeHead_ = page;
  ++freeCount_;
}

void BindingPagePool::Unlink(FreePage* page) {
  if (page->prev != nullptr) {
    page->prev->next = page->next;
  } else {
    freeHead_ = page->next;
  }
  if (page->next != nullptr) page->next->prev = page->prev;
  --freeCount_;
}

void* BindingPagePool::TakePage() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (freeHead_ == nullptr) {
    void* base = source_.reserve(kRegionSize);
    if (base == nullptr) throw std::bad_alloc();
    auto* bytes = static_cast<char*>(base);
    regions_.emplace(reinterpret_cast<uintptr_t>(base), Region{source_, kPagesPerRegion, false});
    // No region is spare when none has a free page, so every region is in use.
    if (regions_.size() > mostRegionsInUse_) mostRegionsInUse_ = regions_.size();
    // Highest address first, so the lowest page is on top and handed out first.
    for (size_t i = kPagesPerRegion; i-- > 0;) {
      PushFree(reinterpret_cast<FreePage*>(bytes + i * kPageSize));
    }
  }
  FreePage* page = freeHead_;
  Unlink(page);
  // upper_bound finds the first region based above the page, so stepping back gives the one whose
  // base is at or below it: with bases 0x10000 and 0x30000, page 0x13000 maps to 0x10000.
  auto region = --regions_.upper_bound(reinterpret_cast<uintptr_t>(page));
  --region->second.freePages;
  // Taking a page from a kept, wholly free region makes it partly used, so it no longer counts as
  // spare.
  if (region->second.spare) {
    region->second.spare = false;
    --spareRegions_;
  }
  ++inUse_;
  return page;
}

void BindingPagePool::GivePage(void* page) { GivePages(&page, 1); }

void BindingPagePool::GivePages(void* const* pages, size_t count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < count; ++i) GiveLocked(pages[i]);
}

void BindingPagePool::GiveLocked(void* page) {
  const auto address = reinterpret_cast<uintptr_t>(page);
  auto region = regions_.upper_bound(address);
  if (region == regions_.begin()) std::abort();  // not a page of this pool
  --region;
  // Rejects an address past the region's end or off a page boundary, such as base plus 0x10000 or
  // base plus 0x800.
  if (address - region->first >= kRegionSize || address % kPageSize != 0) std::abort();
  PushFree(static_cast<FreePage*>(page));
  --inUse_;
  // Only the page that brings the count to sixteen makes the region wholly free.
  if (++region->second.freePages < kPagesPerRegion) return;
  if (spareRegions_ < SpareLimitLocked()) {
    region->second.spare = true;
    ++spareRegions_;
    return;
  }
  DropRegion(region);
}

void BindingPagePool::DropRegion(std::map<uintptr_t, Region>::iterator region) {
  auto* bytes = reinterpret_cast<char*>(region->first);
  for (size_t i = 0; i < kPagesPerRegion; ++i) {
    Unlink(reinterpret_cast<FreePage*>(bytes + i * kPageSize));
  }
  region->second.source.release(bytes, kRegionSize);
  regions_.erase(region);
}

size_t BindingPagePool::SpareLimitLocked() const {
  if (spareLimitFixed_) return spareLimit_;
  // The peak region count, bounded: a peak of 10 gives 64, of 100 gives 100, of 1000 gives 512.
  return std::clamp(mostRegionsInUse_, kDefaultSpareRegions, kMostSpareRegions);
}

size_t BindingPagePool::SpareLimit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return SpareLimitLocked();
}

void BindingPagePool::SetSpareRegions(size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  spareLimitFixed_ = count != kSparesFollowUse;
  if (spareLimitFixed_) spareLimit_ = count;
  count = SpareLimitLocked();
  // Drops spare regions in address order until the spare count fits the new limit; next is taken
  // first because DropRegion erases the current entry.
  for (auto region = regions_.begin(); region != regions_.end() && spareRegions_ > count;) {
    auto next = std::next(region);
    if (region->second.spare) {
      --spareRegions_;
      DropRegion(region);
    }
    region = next;
  }
}

BindingPagePool::RegionSource BindingPagePool::SetRegionSource(RegionSource source) {
  std::lock_guard<std::mutex> lock(mutex_);
  RegionSource old = source_;
  source_ = source;
  return old;
}

size_t BindingPagePool::PagesInUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inUse_;
}

size_t BindingPagePool::FreePages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return freeCount_;
}

size_t BindingPagePool::LiveRegions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return regions_.size();
}

}  // namespace Varn
