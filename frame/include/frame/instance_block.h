// The host hands every request a raw, zero-filled block of instanceSize
// bytes. The driver builds its DriverInstance in it at ColdStart and ends it
// in EndVpi; a registry of live blocks lets any other request on a block
// that holds no instance be refused instead of crashing. Requests on a live
// block count as uses, so that EndVpi frees nothing a request still runs on.
#pragma once

#include <algorithm>
#include <condition_variable>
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
      std::erase(closing_, static_cast<void*>(instance));
    }
    instance->~T();
  }

  // A request's hold on its block for the request's duration. Refused() when the block's
  // instance is ending; a block without an instance is not held (its handler refuses it).
  class Use {
   public:
    Use(InstanceBlocks& blocks, void* block) : blocks_(blocks), block_(block) {
      std::lock_guard lock(blocks_.mutex_);
      if (!Contains(blocks_.live_, block_)) return;
      if (Contains(blocks_.closing_, block_)) {
        refused_ = true;
        return;
      }
      blocks_.uses_.push_back(block_);
      held_ = true;
    }
    ~Use() {
      if (!held_) return;
      {
        std::lock_guard lock(blocks_.mutex_);
        blocks_.uses_.erase(std::find(blocks_.uses_.begin(), blocks_.uses_.end(), block_));
      }
      blocks_.released_.notify_all();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    bool Refused() const { return refused_; }

   private:
    InstanceBlocks& blocks_;
    void* block_;
    bool held_ = false;
    bool refused_ = false;
  };

  // Refuses new uses of the block and waits until those running have ended. The requests
  // themselves are bounded, so the wait is too.
  void Close(void* block) {
    std::unique_lock lock(mutex_);
    if (!Contains(closing_, block)) closing_.push_back(block);
    released_.wait(lock, [&] { return !Contains(uses_, block); });
  }

 private:
  static bool Contains(const std::vector<void*>& blocks, void* block) {
    return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
  }

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::vector<void*> live_;
  std::vector<void*> closing_;
  std::vector<void*> uses_;  // one entry per running request
};

}  // namespace frame
