// Files as the drivers see them: names without letter case, last-write times in local time,
// wildcard listings and opens that deny other writers.
//
// Paths may use '\\' as well as '/' between directories; both separate. Only the last component
// is matched without letter case; the directories must exist as spelled.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The path with every '\\' turned into '/'.
std::string NativePath(const std::string& path);

// Path of the existing entry of dir whose name equals name without regard to letter case; an
// exact match is preferred. When none exists, the path with name as given (creation then uses that
// spelling). An empty dir means the current directory and yields the bare name.
std::string ResolveNoCase(const std::string& dir, const std::string& name);
// The same for a whole path: its last component is resolved within its directory.
std::string ResolvePathNoCase(const std::string& path);

struct FileCloser {
  void operator()(std::FILE* file) const;
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// fopen of the resolved path; mode as for fopen (there is no newline translation).
FilePtr OpenNoCase(const std::string& path, const char* mode);

// Reads like fgets with a buffer of maxChars + 1: at most maxChars characters, ending after the
// first '\n' (kept). False at end of file or on error with nothing read.
bool ReadLine(std::FILE* file, std::string& line, std::size_t maxChars);

// Last-write time of a file (the path resolved without letter case).
std::optional<std::time_t> FileLastWriteTime(const std::string& path);
std::optional<std::tm> FileLastWriteLocalTime(const std::string& path);
// Nanoseconds since the epoch, for comparisons finer than a second.
std::optional<int64_t> FileLastWriteTimeNs(const std::string& path);
// Tells one version of a file from another: two saves within one tick of the file system's
// clock share their time, but a file replaced by rename is another file under the same name.
struct FileStamp {
  int64_t modifiedNs = 0;
  uint64_t identity = 0;  // device and inode
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> FileWriteStamp(const std::string& path);
// Sets the last-write (and access) time; for tests and tools.
bool SetFileLastWriteTime(const std::string& path, std::time_t time);

bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);

// Names (without directory) of the regular files of dir that match pattern, '*' any run of
// characters and '?' one character, without regard to letter case; sorted by name. An empty dir
// means the current directory. An unreadable directory gives an empty list.
std::vector<std::string> ListFiles(const std::string& dir, const std::string& pattern);
bool MatchesWildcard(const std::string& name, const std::string& pattern);

enum class FileAccess {
  kRead,        // existing file, read only
  kWrite,       // created or emptied, write only
  kAppend,      // created when missing, every write at the end
  kReadUpdate,  // existing file, read and write
};

enum class FileShare {
  kDenyWrite,  // while open, no other open with write access succeeds
  kDenyNone,   // others may read and write
};

enum class OpenResult { kOk, kNotFound, kShareViolation, kError };

// The sharing roles SharedFile takes, for a program that opens the file itself: fd (an open of its
// own, the roles go with its close) takes "has write access" when writes and "denies writers" when
// deniesWrite, and no other open may hold the conflicting role. A file system without these locks
// grants every open. error, where given, gets the system error of a refusal.
enum class ShareGrant { kGranted, kConflict, kError };
ShareGrant TakeShareRoles(int fd, bool writes, bool deniesWrite, int* error = nullptr);

// A file open with sharing rules between opens, in this process and between processes (advisory
// locks, so only opens through SharedFile take part):
// - an open with write access fails while another open denies writers;
// - an open that denies writers fails while another open has write access.
// So a writer that denies writers (the usual case) keeps out every other writer and every reader
// that denies writers ("sharing reads"), while readers with kDenyNone always come in. Readers that
// deny writers do not block each other. The file is opened binary (no newline translation).
class SharedFile {
 public:
  SharedFile();
  ~SharedFile();
  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // Opens path (resolved without letter case). On a sharing conflict waits up to waitMs on the
  // driver clock (0 fails at once, kInfinite from sync.h waits on) before giving up with
  // kShareViolation. kWrite empties the file only once the open has been granted.
  OpenResult Open(const std::string& path, FileAccess access,
                  FileShare share = FileShare::kDenyWrite, int64_t waitMs = 0);
  bool IsOpen() const;
  void Close();
  // errno of the last failure.
  int Error() const { return error_; }
  const std::string& Path() const { return path_; }

  // The buffered stream of the open file, for fprintf, fgets and friends; owned by this object.
  std::FILE* Stream() const { return stream_; }
  // All of data or false.
  bool Write(const std::string& data);
  std::size_t Read(void* buffer, std::size_t size);
  bool ReadLine(std::string& line, std::size_t maxChars);
  bool Flush();
  bool Seek(int64_t offset, int whence);
  int64_t Tell();
  // Cuts (or extends) the file to size bytes; pending buffered writes are flushed first.
  bool Truncate(int64_t size);

  // Last-write time of the open file; pending buffered writes are flushed first.
  std::optional<std::time_t> LastWriteTime();
  std::optional<std::tm> LastWriteLocalTime();

 private:
  std::FILE* stream_ = nullptr;
  std::string path_;
  int error_ = 0;
};

}  // namespace platform
