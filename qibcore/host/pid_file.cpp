/*
 * Keeps a write lock on an open descriptor for as long as the pid file is held. The kernel drops
 * the lock when the process ends, so a file left by a crash does not block the next start.
 */
#include "pid_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qibhost_program {

PidFile::~PidFile() { Release(); }

bool PidFile::Acquire(const std::string& path, std::string& error, pid_t& heldBy) {
  heldBy = 0;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Zero start and length with SEEK_SET lock the whole file.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &lock) != 0) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) heldBy = probe.l_pid;
    error = path + ": held by another qibcore" +
            (heldBy != 0 ? " (pid " + std::to_string(heldBy) + ")" : std::string());
    ::close(fd);
    return false;
  }
  const std::string text = std::to_string(::getpid()) + "\n";
  // Emptied only once the lock is held, so a losing host leaves the holder's pid readable.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) !=
                                     static_cast<ssize_t>(text.size())) {
    error = path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

// Does nothing unless Acquire succeeded, so a refused host does not remove the holder's file.
void PidFile::Release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace qibhost_program
