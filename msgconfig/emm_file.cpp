/*
 * Reads a message file line by line and replaces it as a whole through a temporary copy. Reading
 * goes BeginRead, ReadMessage until it fails, ReadRest if the remainder is wanted, then EndRead.
 * Writing goes BeginWrite, WriteMessage or WriteLine, then Commit, or Discard to leave the target
 * as it was. Both directions share one descriptor, so opening for one closes the other.
 */
#include "emm_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <thread>

#include "file_name_case.h"
#include "platform/files.h"

namespace msgconfig {
namespace {

constexpr std::string_view kSeparator = " | ";
constexpr size_t kReadChunk = 4096;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading white space and a sign allowed, anything after the digits ignored.
bool ReadDecimal(std::string_view field, int32_t& value) {
  size_t i = 0;
  while (i < field.size() && IsBlank(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  if (i >= field.size() || field[i] < '0' || field[i] > '9') return false;
  int64_t v = 0;
  // One above the int32 maximum, so that -2147483648 still fits. Digits stop being added once v
  // reaches it: 9999999999 is cut to 2147483648 here and then to 2147483647 if positive.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    if (v < kLimit) v = v * 10 + (field[i] - '0');
  }
  if (v > kLimit) v = kLimit;
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  value = static_cast<int32_t>(v);
  return true;
}

// Makes the rename itself durable. It is best effort: the new file is already in place, so
// failures are not reported.
void SyncDirectory(const std::string& directory) {
  int d = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  fsync(d);
  close(d);
}

}  // namespace

EmmFile::EmmFile(std::string dataDirectory, std::string fileName)
    : dataDirectory_(std::move(dataDirectory)) {
  UseName(fileName);
}

EmmFile::~EmmFile() {
  // An uncommitted write is thrown away together with its temporary file.
  if (writing_) {
    Discard();
  } else if (fd_ >= 0) {
    Close();
  }
}

void EmmFile::UseName(const std::string& fileName) {
  fullName_ = dataDirectory_ + fileName;
  // The copy sits in the target's directory because rename cannot cross file systems.
  temporaryName_ = dataDirectory_ + "~" + fileName;
}

int EmmFile::ParseLine(std::string_view line, EmmMessage& message) {
  // The text ends at the second separator, so "7 | a | b | 1" fails: its flag field is "b | 1",
  // which has no leading number.
  const size_t first = line.find(kSeparator);
  const size_t second =
      first == std::string_view::npos ? first : line.find(kSeparator, first + kSeparator.size());
  int32_t id = 0;
  int32_t flag = 0;
  if (second == std::string_view::npos || !ReadDecimal(line.substr(0, first), id) ||
      !ReadDecimal(line.substr(second + kSeparator.size()), flag)) {
    message.SetValid(false);
    return kEmmBadLine;
  }
  const size_t textStart = first + kSeparator.size();
  message.SetId(id);
  message.SetText(std::string(line.substr(textStart, second - textStart)));
  message.SetEnabled(flag == 1);
  message.SetValid(true);
  return kEmmOk;
}

int EmmFile::Open(const std::string& name, bool create) {
  if (fd_ >= 0) Close();
  const int flags = create ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
  int fd = open(name.c_str(), flags, 0666);
  if (fd < 0) return kEmmOpenFailed;
  // Others may read meanwhile but not write; the file itself is only read.
  if (platform::TakeShareRoles(fd, create, true) != platform::ShareGrant::kGranted) {
    close(fd);
    return kEmmOpenFailed;
  }
  fd_ = fd;
  buffer_.clear();
  bufferPos_ = 0;
  offset_ = 0;
  lineStart_ = 0;
  return kEmmOk;
}

int EmmFile::Close() {
  if (fd_ < 0) return kEmmNotOpen;
  const int rc = close(fd_);
  fd_ = -1;
  buffer_.clear();
  bufferPos_ = 0;
  return rc == 0 ? kEmmOk : kEmmCloseFailed;
}

int EmmFile::ReadLine(std::string& line) {
  if (fd_ < 0) return kEmmNotOpen;
  line.clear();
  // Stays at the start of this line even if the read ends early, which is where ReadRest begins.
  lineStart_ = offset_;
  for (;;) {
    if (bufferPos_ >= buffer_.size()) {
      char chunk[kReadChunk];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return kEmmReadFailed;
      // Text after the last line feed is left in line but reported as end of file, so ReadMessage
      // does not parse it. ReadRest still returns it.
      if (n == 0) return kEmmEndOfFile;
      buffer_.assign(chunk, static_cast<size_t>(n));
      bufferPos_ = 0;
    }
    const size_t end = buffer_.find('\n', bufferPos_);
    if (end == std::string::npos) {
      line.append(buffer_, bufferPos_, std::string::npos);
      offset_ += static_cast<long long>(buffer_.size() - bufferPos_);
      bufferPos_ = buffer_.size();
      continue;
    }
    line.append(buffer_, bufferPos_, end - bufferPos_);
    // Counts bytes consumed, including the line feed. The descriptor's own position is no use
    // here, as it runs ahead by whatever is still buffered.
    offset_ += static_cast<long long>(end - bufferPos_ + 1);
    bufferPos_ = end + 1;
    return kEmmOk;
  }
}

int EmmFile::ReadRest(std::string& rest) {
  rest.clear();
  if (fd_ < 0) return kEmmNotOpen;
  // Starts with the line last read, not the one after it, so the line that stopped ReadMessage is
  // part of the rest. pread leaves the buffer and read position alone.
  long long at = lineStart_;
  char chunk[kReadChunk];
  for (;;) {
    ssize_t n = pread(fd_, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kEmmReadFailed;
    if (n == 0) return kEmmOk;
    rest.append(chunk, static_cast<size_t>(n));
    at += n;
  }
}

int EmmFile::WriteLine(std::string_view text) {
  if (fd_ < 0) return kEmmNotOpen;
  // write may take part of the text, so the loop goes on with what is left.
  while (!text.empty()) {
    ssize_t n = write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kEmmWriteFailed;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return kEmmOk;
}

int EmmFile::ReadMessage(EmmMessage& message) {
  message.SetValid(false);
  std::string line;
  const int rc = ReadLine(line);
  return rc == kEmmOk ? ParseLine(line, message) : rc;
}

int EmmFile::WriteMessage(const EmmMessage& message) {
  std::string line = std::to_string(message.Id());
  line += kSeparator;
  line += message.Text();
  line += kSeparator;
  line += message.Enabled() ? "1\r\n" : "0\r\n";
  return WriteLine(line);
}

int EmmFile::BeginRead() {
  // Drivers spell the name in other letter case; keep the spelling on disk.
  const std::string fileName = fullName_.substr(dataDirectory_.size());
  UseName(ResolveFileNameCase(dataDirectory_, fileName));
  writing_ = false;
  return Open(fullName_, false);
}

int EmmFile::EndRead() { return Close(); }

int EmmFile::BeginWrite() {
  // Removes a leftover copy from an interrupted write, so Open creates a new file.
  unlink(temporaryName_.c_str());
  const int rc = Open(temporaryName_, true);
  writing_ = rc == kEmmOk;
  return rc;
}

void EmmFile::Discard() {
  if (fd_ >= 0) Close();
  if (writing_) unlink(temporaryName_.c_str());
  writing_ = false;
}

// Returns a descriptor that holds the target, -1 when the share is not granted, or -2 when it
// cannot be opened. The caller closes the descriptor.
int EmmFile::HoldTarget() const {
  int fd = open(fullName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -2;  // gone: the rename creates it
  if (platform::TakeShareRoles(fd, true, true) != platform::ShareGrant::kGranted) {
    close(fd);
    return -1;
  }
  return fd;
}

int EmmFile::HoldTargetRetrying() const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + commitRetry_.limit;
  int held = HoldTarget();
  while (held == -1) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    // At least a millisecond, so a zero step does not spin. With a limit of 100 ms and a step of
    // 30, tries come at about 0, 30, 60, 90 and 100 ms.
    const Clock::duration step =
        std::max<Clock::duration>(commitRetry_.step, std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::min(left, step));
    held = HoldTarget();
  }
  return held;
}

int EmmFile::Commit() {
  if (fd_ < 0) return kEmmNotOpen;
  // The file is replaced by rename only once the copy is on disk, so a crash
  // or a full disk never leaves a shortened file for the drivers to complete.
  if (fsync(fd_) != 0) {
    Discard();
    return kEmmCloseFailed;
  }
  // Cleared before Close because each failure below removes the temporary file itself.
  writing_ = false;
  const int rc = Close();
  if (rc != kEmmOk) {
    unlink(temporaryName_.c_str());
    return rc;
  }
  // Held as a writer while it is replaced, so that a driver looking at it
  // meanwhile waits for the next round instead of reading or rewriting it.
  const int held = HoldTargetRetrying();
  if (held == -1) {
    unlink(temporaryName_.c_str());
    return kEmmCloseFailed;
  }
  struct stat st {};
  const bool exists = stat(fullName_.c_str(), &st) == 0;
  // The copy was created with default permissions, so it takes over those of the file it replaces.
  if (exists) chmod(temporaryName_.c_str(), st.st_mode & 07777);
  const bool renamed = rename(temporaryName_.c_str(), fullName_.c_str()) == 0;
  // Released after the rename, as closing it earlier would let a driver in before the replacement.
  if (held >= 0) close(held);
  if (!renamed) {
    unlink(temporaryName_.c_str());
    return kEmmCloseFailed;
  }
  SyncDirectory(dataDirectory_);
  return kEmmOk;
}

}  // namespace msgconfig
