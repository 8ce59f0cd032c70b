// An err channel for tests: keeps every line handed to it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace frame_test {

struct ChannelLine {
  int32_t msgClass;
  std::string text;
};

class CaptureChannel {
 public:
  static int32_t Emit(int32_t msgClass, const char* text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({msgClass, text});
    return 0;
  }
  static std::vector<ChannelLine> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  static void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  static inline std::mutex mutex_;
  static inline std::vector<ChannelLine> lines_;
};

}  // namespace frame_test
