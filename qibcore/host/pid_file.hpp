// "qibcore.pid" in the data directory: the pid of the host serving it,
// write-locked while it runs, so that tools (and a second host) can tell a
// live host from a stale file.
#pragma once

#include <sys/types.h>

#include <string>

namespace qibhost_program {

inline constexpr const char* kPidFileName = "qibcore.pid";

class PidFile {
 public:
  PidFile() = default;
  ~PidFile();
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;

  // False with a reason; heldBy is the pid of a live holder, else 0.
  bool Acquire(const std::string& path, std::string& error, pid_t& heldBy);
  void Release();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace qibhost_program
