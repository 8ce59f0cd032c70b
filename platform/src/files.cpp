/*
 * Opens, lists and inspects files by paths that may use backslashes or differ in letter case, and
 * lets separate opens of one file agree on sharing through advisory locks. Opening, testing,
 * stamping and removing go through ResolvePathNoCase, which swaps the last path component for the
 * spelling found on disk. SharedFile::Open resolves the path, opens a descriptor, retries TryGrant
 * until the deadline, and only then empties a file meant for writing and wraps the descriptor in a
 * stream. The other SharedFile methods work on that stream until Close gives up both the file and
 * its locks.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "platform/clock.h"
#include "platform/local_time.h"

namespace platform {
namespace {

// Folds ASCII letters only, whatever the locale; the bytes of UTF-8 sequences pass unchanged, so
// accented letters must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// Without letter case first, then byte order, so the order is total and the same everywhere.
bool LessByName(const std::string& a, const std::string& b) {
  int byCase = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size() && byCase == 0; ++i) {
    // Compared as unsigned values, so bytes from 128 up sort after ASCII whether or not char is
    // signed.
    byCase = static_cast<unsigned char>(Lower(a[i])) - static_cast<unsigned char>(Lower(b[i]));
  }
  if (byCase != 0) return byCase < 0;
  // Equal so far, so the shorter name is a prefix and goes first; names of equal length differ in
  // case alone, which puts "A.txt" before "a.txt".
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string Join(const std::string& dir, const std::string& name) {
  // An empty directory stands for the current one; adding a slash would turn the name into an
  // absolute path.
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool IsRegularEntry(const std::string& dir, const dirent* entry) {
  if (entry->d_type == DT_REG) return true;
  // Some file systems report no type, and a link counts by its target, so both go on to stat,
  // which follows links. A dangling link fails there and is left out.
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  struct stat info;
  return ::stat(Join(dir, entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The result is never empty, which FileWriteStamp relies on when it dereferences it. Nanoseconds
// since the epoch fit an int64_t until the year 2262.
std::optional<int64_t> ModifiedNs(const struct stat& info) {
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Advisory locks on two bytes far beyond any content stand for "has write access" and "denies
// writers". Each open holds a shared lock on the bytes of its own roles and then tests that no
// other open holds the byte of the conflicting role. Open file description locks conflict between
// two opens of one process too, and fork and exec leave them alone.
constexpr off_t kWriterByte = LLONG_MAX - 16;
constexpr off_t kDenyWriteByte = LLONG_MAX - 15;

// Does not wait: a conflicting lock makes fcntl fail at once. Shared locks coexist, so several
// opens may hold the same role. The braces also zero l_pid, which the F_OFD commands require.
bool HoldShared(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Unlocking a byte that is not held does nothing, so TryGrant can drop both bytes without tracking
// which it got.
void Drop(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  ::fcntl(fd, F_OFD_SETLK, &lock);
}

// True when another open holds the byte; an error counts as held.
bool HeldByOther(int fd, off_t byte) {
  // Asks about a write lock because that one conflicts even with a shared lock. Nothing is taken;
  // the kernel sets l_type to F_UNLCK if the lock would be possible, and locks of this same open
  // do not count.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;
  return lock.l_type != F_UNLCK;
}

enum class Grant { kGranted, kConflict, kError };

// A file system without these locks (some network mounts) still lets the file be used, only
// without the sharing rules.
bool LocksUnsupported(int error) {
  return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// The order matters: own bytes are locked before the opposite ones are tested. Testing first would
// let two opens both find the bytes free and both be granted. This way at least one sees the
// other; if both do, both back off and can try again. An open with neither role takes no lock and
// is granted.
Grant TryGrant(int fd, bool writes, bool deniesWrite, int& error) {
  if ((writes && !HoldShared(fd, kWriterByte)) ||
      (deniesWrite && !HoldShared(fd, kDenyWriteByte))) {
    // Saved before Drop, whose fcntl calls may overwrite errno.
    error = errno;
    Drop(fd, kWriterByte);
    Drop(fd, kDenyWriteByte);
    // The error stays set here, so a grant with a nonzero error tells that no lock is held.
    if (LocksUnsupported(error)) return Grant::kGranted;
    return error == EAGAIN || error == EACCES ? Grant::kConflict : Grant::kError;
  }
  // With a log open for appending, a reader that denies writers finds kWriterByte held and gets a
  // conflict; a plain reader would not.
  if ((writes && HeldByOther(fd, kDenyWriteByte)) ||
      (deniesWrite && HeldByOther(fd, kWriterByte))) {
    Drop(fd, kWriterByte);
    Drop(fd, kDenyWriteByte);
    error = EBUSY;
    return Grant::kConflict;
  }
  return Grant::kGranted;
}

}  // namespace

// The descriptor must be readable if a role is asked for, as shared locks need that; otherwise the
// result is kError. The roles last as long as the open file description.
ShareGrant TakeShareRoles(int fd, bool writes, bool deniesWrite, int* error) {
  int failure = 0;
  const Grant grant = TryGrant(fd, writes, deniesWrite, failure);
  if (error != nullptr) *error = failure;
  if (grant == Grant::kGranted) return ShareGrant::kGranted;
  return grant == Grant::kConflict ? ShareGrant::kConflict : ShareGrant::kError;
}

std::string NativePath(const std::string& path) {
  std::string result = path;
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

// An exact spelling wins without a directory scan. If nothing matches, the path comes back as
// given, so a later open either reports it missing or creates it under that spelling.
std::string ResolveNoCase(const std::string& dir, const std::string& name) {
  std::string nativeDir = NativePath(dir);
  std::string nativeName = NativePath(name);
  // ResolvePathNoCase splits at the last slash and calls back with a name that has none, so the
  // mutual recursion ends.
  if (nativeName.find('/') != std::string::npos)
    return ResolvePathNoCase(Join(nativeDir, nativeName));
  std::string given = Join(nativeDir, nativeName);
  if (nativeName.empty() || nativeName == "." || nativeName == ".." || Exists(given)) return given;
  DIR* handle = ::opendir(nativeDir.empty() ? "." : nativeDir.c_str());
  if (handle == nullptr) return given;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(handle)) {
    std::string candidate = entry->d_name;
    // The order of readdir is unspecified, so the smallest spelling in byte order is chosen: for
    // "readme", "README" beats "Readme".
    if (EqualNoCase(candidate, nativeName) && (!best || candidate < *best)) best = candidate;
  }
  ::closedir(handle);
  return best ? Join(nativeDir, *best) : given;
}

// Only the last component is matched without case; the directories before it must be spelt as on
// disk.
std::string ResolvePathNoCase(const std::string& path) {
  std::string native = NativePath(path);
  std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ResolveNoCase("", native);
  if (slash + 1 == native.size()) return native;
  // The slash stays with the directory: "/x" gives "/" and "x", while an empty directory would
  // mean the current one.
  return ResolveNoCase(native.substr(0, slash + 1), native.substr(slash + 1));
}

void FileCloser::operator()(std::FILE* file) const {
  if (file != nullptr) std::fclose(file);
}

FilePtr OpenNoCase(const std::string& path, const char* mode) {
  if (mode == nullptr) return nullptr;
  return FilePtr(std::fopen(ResolvePathNoCase(path).c_str(), mode));
}

// The line break is kept in the result, and an overlong line comes in pieces: "abcdef" and a break
// with maxChars 4 give "abcd", then "ef" and the break. False means that nothing was read, be it
// for end of file, an error, a null file or a zero limit.
bool ReadLine(std::FILE* file, std::string& line, std::size_t maxChars) {
  line.clear();
  if (file == nullptr || maxChars == 0) return false;
  while (line.size() < maxChars) {
    int c = std::fgetc(file);
    if (c == EOF) break;
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line.empty();
}

std::optional<int64_t> FileLastWriteTimeNs(const std::string& path) {
  struct stat info;
  if (::stat(ResolvePathNoCase(path).c_str(), &info) != 0) return std::nullopt;
  return ModifiedNs(info);
}

std::optional<FileStamp> FileWriteStamp(const std::string& path) {
  struct stat info;
  if (::stat(ResolvePathNoCase(path).c_str(), &info) != 0) return std::nullopt;
  // For one device the inode maps to a distinct value.
  const uint64_t identity = static_cast<uint64_t>(info.st_ino) ^
                            (static_cast<uint64_t>(info.st_dev) * 0x9E3779B97F4A7C15ull);
  return FileStamp{*ModifiedNs(info), identity};
}

std::optional<std::time_t> FileLastWriteTime(const std::string& path) {
  struct stat info;
  if (::stat(ResolvePathNoCase(path).c_str(), &info) != 0) return std::nullopt;
  return info.st_mtim.tv_sec;
}

std::optional<std::tm> FileLastWriteLocalTime(const std::string& path) {
  std::optional<std::time_t> t = FileLastWriteTime(path);
  if (!t) return std::nullopt;
  return LocalTime(*t);
}

bool SetFileLastWriteTime(const std::string& path, std::time_t time) {
  struct timespec times[2];
  times[0].tv_sec = time;
  times[0].tv_nsec = 0;
  // The access time is set along with the write time, both to the whole second.
  times[1] = times[0];
  return ::utimensat(AT_FDCWD, ResolvePathNoCase(path).c_str(), times, 0) == 0;
}

bool FileExists(const std::string& path) { return Exists(ResolvePathNoCase(path)); }

// Takes away the name only; a process that has the file open keeps its content until it closes it.
bool RemoveFile(const std::string& path) { return ::unlink(ResolvePathNoCase(path).c_str()) == 0; }

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
  // As on the drivers' home platform, "*.*" takes every name, with or without a dot.
  if (pattern == "*.*") return true;
  // starP is the last star met and starN the place in the name where its text ends. On a mismatch
  // that star takes one more character and matching resumes behind it. For "a.txt.txt" and "*.txt"
  // the pattern is used up at the second dot, so the star grows until it covers "a.txt".
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Returns bare names without the directory. A directory that cannot be opened gives an empty list,
// just like one without matches.
std::vector<std::string> ListFiles(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> names;
  std::string nativeDir = NativePath(dir);
  DIR* handle = ::opendir(nativeDir.empty() ? "." : nativeDir.c_str());
  if (handle == nullptr) return names;
  while (const dirent* entry = ::readdir(handle)) {
    if (MatchesWildcard(entry->d_name, pattern) && IsRegularEntry(nativeDir, entry)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(handle);
  std::sort(names.begin(), names.end(), LessByName);
  return names;
}

SharedFile::SharedFile() = default;

SharedFile::~SharedFile() { Close(); }

SharedFile::SharedFile(SharedFile&& other) noexcept
    : stream_(other.stream_), path_(std::move(other.path_)), error_(other.error_) {
  // The stream has one owner; left set, it would be closed a second time by the other object's
  // destructor.
  other.stream_ = nullptr;
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    Close();
    stream_ = other.stream_;
    path_ = std::move(other.path_);
    error_ = other.error_;
    other.stream_ = nullptr;
  }
  return *this;
}

OpenResult SharedFile::Open(const std::string& path, FileAccess access, FileShare share,
                            int64_t waitMs) {
  // The file held before is given up even if the new open then fails.
  Close();
  path_ = ResolvePathNoCase(path);
  const bool writes = access != FileAccess::kRead;
  const bool deniesWrite = share == FileShare::kDenyWrite;
  // Shared locks need read access, so writers open for reading too where they may.
  int flags = O_CLOEXEC;
  const char* mode = "rb";
  switch (access) {
    case FileAccess::kRead:
      flags |= O_RDONLY;
      break;
    case FileAccess::kWrite:
      flags |= O_RDWR | O_CREAT;  // emptied only once granted
      mode = "wb";
      break;
    case FileAccess::kAppend:
      flags |= O_RDWR | O_CREAT | O_APPEND;
      mode = "ab";
      break;
    case FileAccess::kReadUpdate:
      flags |= O_RDWR;
      mode = "r+b";
      break;
  }
  int fd = ::open(path_.c_str(), flags, 0666);
  if (fd < 0) {
    error_ = errno;
    return error_ == ENOENT ? OpenResult::kNotFound : OpenResult::kError;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    error_ = errno;
    ::close(fd);
    return OpenResult::kError;
  }
  // A read-only open of a directory succeeds, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) {
    error_ = EISDIR;
    ::close(fd);
    return OpenResult::kError;
  }
  int64_t deadline = DeadlineAfterMs(waitMs);
  for (;;) {
    Grant grant = TryGrant(fd, writes, deniesWrite, error_);
    if (grant == Grant::kGranted) break;
    // Checked after an attempt, so an expired deadline still gets one try.
    if (grant == Grant::kError || (deadline != kNoDeadline && NowMs() >= deadline)) {
      ::close(fd);
      return grant == Grant::kError ? OpenResult::kError : OpenResult::kShareViolation;
    }
    // No wake-up comes from another process's close, so look again every few milliseconds.
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    std::this_thread::sleep_until(std::min(next, NextWakeUp(deadline)));
  }
  // O_TRUNC in the flags would have wiped the file before the grant, under a reader that denies
  // writers.
  if (access == FileAccess::kWrite && ::ftruncate(fd, 0) != 0) {
    error_ = errno;
    ::close(fd);
    return OpenResult::kError;
  }
  // fdopen never truncates, not even with "wb". From here on the stream owns the descriptor, and
  // fclose ends both.
  stream_ = ::fdopen(fd, mode);
  if (stream_ == nullptr) {
    error_ = errno;
    ::close(fd);
    return OpenResult::kError;
  }
  error_ = 0;
  return OpenResult::kOk;
}

bool SharedFile::IsOpen() const { return stream_ != nullptr; }

void SharedFile::Close() {
  if (stream_ == nullptr) return;
  // Closing the descriptor releases its locks.
  std::fclose(stream_);
  stream_ = nullptr;
}

// Success means that the stream took the data; it may sit in the buffer, and a disk error may show
// only at a later Flush.
bool SharedFile::Write(const std::string& data) {
  if (stream_ == nullptr) {
    error_ = EBADF;
    return false;
  }
  if (std::fwrite(data.data(), 1, data.size(), stream_) != data.size()) {
    error_ = errno;
    return false;
  }
  return true;
}

// A short count means end of file or a read error; error_ does not tell them apart.
std::size_t SharedFile::Read(void* buffer, std::size_t size) {
  if (stream_ == nullptr) return 0;
  return std::fread(buffer, 1, size, stream_);
}

bool SharedFile::ReadLine(std::string& line, std::size_t maxChars) {
  return platform::ReadLine(stream_, line, maxChars);
}

bool SharedFile::Flush() {
  if (stream_ == nullptr) return false;
  if (std::fflush(stream_) != 0) {
    error_ = errno;
    return false;
  }
  return true;
}

// Also the step needed between reading and writing on a kReadUpdate stream, as stdio demands a
// reposition or flush there.
bool SharedFile::Seek(int64_t offset, int whence) {
  if (stream_ == nullptr) return false;
  if (::fseeko(stream_, static_cast<off_t>(offset), whence) != 0) {
    error_ = errno;
    return false;
  }
  return true;
}

bool SharedFile::Truncate(int64_t size) {
  if (stream_ == nullptr) return false;
  // Flushed first, or buffered data would be written after the cut and could lengthen the file
  // again. The stream position does not move.
  if (std::fflush(stream_) != 0 || ::ftruncate(::fileno(stream_), static_cast<off_t>(size)) != 0) {
    error_ = errno;
    return false;
  }
  return true;
}

int64_t SharedFile::Tell() {
  if (stream_ == nullptr) return -1;
  return static_cast<int64_t>(::ftello(stream_));
}

std::optional<std::time_t> SharedFile::LastWriteTime() {
  if (stream_ == nullptr) return std::nullopt;
  // Pushes buffered writes out so that the time read below takes them into account.
  std::fflush(stream_);
  struct stat info;
  if (::fstat(::fileno(stream_), &info) != 0) {
    error_ = errno;
    return std::nullopt;
  }
  return info.st_mtim.tv_sec;
}

std::optional<std::tm> SharedFile::LastWriteLocalTime() {
  std::optional<std::time_t> t = LastWriteTime();
  if (!t) return std::nullopt;
  return LocalTime(*t);
}

}  // namespace platform
