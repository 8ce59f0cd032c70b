// Whole lines to stdout and stderr from any thread, flushed at once so that
// a reader on a pipe sees each line as it happens.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace qibhost_program {

class Console {
 public:
  explicit Console(bool quiet) : quiet_(quiet) {}
  void Out(const std::string& line) { Put(stdout, line); }
  void Err(const std::string& line) { Put(stderr, line); }
  // progress lines, left out with --quiet
  void Info(const std::string& line) {
    if (!quiet_) Put(stdout, line);
  }

 private:
  void Put(std::FILE* f, const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
  }

  bool quiet_;
  std::mutex mutex_;
};

}  // namespace qibhost_program
