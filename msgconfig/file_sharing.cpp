/*
 * Decides whether an open may coexist with the others by locking a marker byte for each role and
 * then probing the opposite one. The own marker is set before looking, so of two conflicting opens
 * at least one sees the other; both may be refused.
 */
#include "file_sharing.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>

namespace msgconfig {
namespace {

constexpr off_t kWriterByte = LLONG_MAX - 16;
constexpr off_t kDenyWriteByte = LLONG_MAX - 15;

bool Lock(int fd, off_t byte, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return ::fcntl(fd, command, &lock) == 0;
}

// Open file description locks conflict between two opens of one process too.
bool HeldByOther(int fd, off_t byte) {
  struct flock lock {};
  // Asking about a write lock makes even a read lock of another open show up; a failed query
  // counts as held.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;
  return lock.l_type != F_UNLCK;
}

bool LocksUnsupported(int error) {
  return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

void DropRoles(int fd) {
  Lock(fd, kWriterByte, F_UNLCK, F_OFD_SETLK);
  Lock(fd, kDenyWriteByte, F_UNLCK, F_OFD_SETLK);
}

}  // namespace

ShareGrant TakeShareRoles(int fd, bool writes, bool deniesWrite) {
  // Read locks are shared, so several writers, or several deniers, can hold the same byte
  // together.
  if ((writes && !Lock(fd, kWriterByte, F_RDLCK, F_OFD_SETLK)) ||
      (deniesWrite && !Lock(fd, kDenyWriteByte, F_RDLCK, F_OFD_SETLK))) {
    // Saved first, because the fcntl calls in DropRoles can overwrite errno.
    const int error = errno;
    DropRoles(fd);
    return LocksUnsupported(error) ? ShareGrant::kGranted : ShareGrant::kConflict;
  }
  if ((writes && HeldByOther(fd, kDenyWriteByte)) ||
      (deniesWrite && HeldByOther(fd, kWriterByte))) {
    DropRoles(fd);
    return ShareGrant::kConflict;
  }
  return ShareGrant::kGranted;
}

}  // namespace msgconfig
