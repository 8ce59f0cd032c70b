// The newest entries of a record that would otherwise grow for as long as the simulator runs,
// with the number of entries ever added.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

namespace sim::numotel {

template <typename T>
class BoundedHistory {
 public:
  explicit BoundedHistory(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

  void Add(T item) {
    if (items_.size() == limit_) items_.pop_front();
    items_.push_back(std::move(item));
    ++total_;
  }
  // Oldest first.
  std::vector<T> Items() const { return {items_.begin(), items_.end()}; }
  std::deque<T>& Kept() { return items_; }
  std::size_t Total() const { return total_; }

 private:
  std::size_t limit_;
  std::deque<T> items_;
  std::size_t total_ = 0;
};

}  // namespace sim::numotel
