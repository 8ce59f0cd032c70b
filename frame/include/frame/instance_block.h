// The host hands every request a raw, zero-filled block of instanceSize
// bytes. The driver builds its DriverInstance in it at ColdStart and ends it
// in EndVpi; a registry of live blocks lets any other request on a block
// that holds no instance be refused instead of crashing.
#pragma once

#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace frame {

class InstanceBlocks {
 public:
  template <class T>
  T* Find(void* block) const {
    std::lock_guard lock(mutex_);
    for (void* live : live_)
      if (live == block) return static_cast<T*>(block);
    return nullptr;
  }

  // nullptr when the block already holds an instance.
  template <class T, class... Args>
  T* Construct(void* block, Args&&... args) {
    std::lock_guard lock(mutex_);
    for (void* live : live_)
      if (live == block) return nullptr;
    T* instance = new (block) T(std::forward<Args>(args)...);
    live_.push_back(block);
    return instance;
  }

  template <class T>
  void Destroy(T* instance) {
    {
      std::lock_guard lock(mutex_);
      std::erase(live_, static_cast<void*>(instance));
    }
    instance->~T();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<void*> live_;
};

}  // namespace frame
