/*
 * Holds pairs of gate id and address in a growing list, with one index by id and one by text. Each
 * index maps a key to ascending list positions, so its first position is the entry a walk from the
 * start would meet. Entries are not removed, which keeps positions valid, and one mutex guards the
 * list and both indexes.
 */
#include "ey36/tag_info_table.h"

#include <algorithm>

namespace ey36 {

// Inserting at the lower bound keeps the positions sorted, which Register and FindGateIdInTagTable
// rely on when they take front().
void TagInfoTable::AddPosition(Positions& p, uint32_t index) {
  p.insert(std::lower_bound(p.begin(), p.end(), index), index);
}

void TagInfoTable::RemovePosition(Positions& p, uint32_t index) {
  auto it = std::lower_bound(p.begin(), p.end(), index);
  if (it != p.end() && *it == index) p.erase(it);
}

// The caller must hold mutex_. The last step is cut to the maximum, and false means the table was
// already there.
bool TagInfoTable::GrowLocked() {
  if (capacity_ >= kTagTableMaxEntries) return false;
  capacity_ = std::min(capacity_ + kTagTableGrowth, kTagTableMaxEntries);
  return true;
}

bool TagInfoTable::AllocateMemoryForTagDbase() {
  std::lock_guard lock(mutex_);
  return GrowLocked();
}

TagRegistration TagInfoTable::Register(uint32_t gateId, std::string_view address) {
  // Cut before any comparison, so that long addresses match the shortened text stored earlier.
  address = address.substr(0, kTagAddressSize - 1);
  std::lock_guard lock(mutex_);

  // The walk from entry 0 stops at the first entry matching by gate id or by text, whichever
  // comes first; the gate id is tested first at that entry.
  uint32_t byId = UINT32_MAX;
  uint32_t byText = UINT32_MAX;
  if (auto it = byGateId_.find(gateId); it != byGateId_.end() && !it->second.empty())
    byId = it->second.front();
  auto textIt = byText_.find(address);
  if (textIt != byText_.end() && !textIt->second.empty()) byText = textIt->second.front();

  // With the id at entry 1 and the text at entry 3, entry 1 gets the new text and both then share
  // it; the other way round, entry 1 gets the new id. On a tie the id wins.
  if (byId != UINT32_MAX && byId <= byText) {
    TAG_INFO& entry = entries_[byId];
    if (entry.address != address) {
      // The old text is the key to the index, so it must be unlinked before the entry is
      // overwritten.
      auto old = byText_.find(entry.address);
      RemovePosition(old->second, byId);
      if (old->second.empty()) byText_.erase(old);
      entry.address.assign(address);
      AddPosition(byText_[entry.address], byId);
    }
    return TagRegistration::kTextUpdated;
  }
  if (byText != UINT32_MAX) {
    TAG_INFO& entry = entries_[byText];
    auto old = byGateId_.find(entry.gateId);
    RemovePosition(old->second, byText);
    if (old->second.empty()) byGateId_.erase(old);
    entry.gateId = gateId;
    AddPosition(byGateId_[gateId], byText);
    return TagRegistration::kGateIdUpdated;
  }

  // Growth is tried only when the list is full; on kFull nothing has been changed.
  if (entries_.size() >= capacity_ && !GrowLocked()) return TagRegistration::kFull;
  const auto index = uint32_t(entries_.size());
  entries_.push_back({gateId, std::string(address)});
  AddPosition(byText_[entries_.back().address], index);
  AddPosition(byGateId_[gateId], index);
  return TagRegistration::kAppended;
}

int TagInfoTable::FindGateIdInTagTable(std::string_view address, uint32_t* gateId) const {
  std::lock_guard lock(mutex_);
  auto it = byText_.find(address);
  if (it == byText_.end() || it->second.empty()) {
    *gateId = kGateIdNone;
    return kTagNotFound;
  }
  *gateId = entries_[it->second.front()].gateId;
  return 0;
}

std::size_t TagInfoTable::Count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t TagInfoTable::Capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

// Returns a copy, usable after the lock is released; an index past the end throws
// std::out_of_range.
TAG_INFO TagInfoTable::Entry(std::size_t i) const {
  std::lock_guard lock(mutex_);
  return entries_.at(i);
}

}  // namespace ey36
