// Whether another thread of this process sleeps in the kernel, so that a test can close a port
// under a read that is really waiting rather than one still on its way in.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

namespace testing_support {

inline bool ThreadSleeps(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces; the state follows the last parenthesis.
  const auto end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

}  // namespace testing_support
