/*
 * Describes files on disk and reads them whole. ReadFileSignature condenses a stat into plain
 * integers, and IsRecentlyChanged judges the age of such a signature against the wall clock. No
 * state is kept here, so holding and comparing signatures is up to the caller.
 */
#include "frame/trace_settings_cache.h"

#include <sys/stat.h>

#include <ctime>

#include "platform/files.h"

namespace frame {

namespace {

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileSignature ReadFileSignature(const std::string& path) {
  struct stat info {};
  // Directories, empty paths and failed stats all give the same default signature, without a
  // reason.
  if (path.empty() || ::stat(platform::NativePath(path).c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode))
    return {};
  FileSignature signature;
  signature.exists = true;
  signature.size = static_cast<std::int64_t>(info.st_size);
  signature.modifiedNs = Nanoseconds(info.st_mtim);
  signature.changedNs = Nanoseconds(info.st_ctim);
  signature.inode = static_cast<std::uint64_t>(info.st_ino);
  signature.device = static_cast<std::uint64_t>(info.st_dev);
  return signature;
}

bool IsRecentlyChanged(const FileSignature& signature) {
  // File times come from the real wall clock, never from the compressed driver clock.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // A status change such as a rename moves only the change time, so the later time counts.
  const std::int64_t latest =
      signature.modifiedNs > signature.changedNs ? signature.modifiedNs : signature.changedNs;
  return Nanoseconds(now) - latest < kRecentChangeWindowNs;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  platform::FilePtr file = platform::OpenNoCase(path, "rb");
  if (!file) return std::nullopt;
  std::string content;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, got);
  // fread returns 0 at the end and on errors alike; without this check a partial text would pass
  // as complete.
  if (std::ferror(file.get())) return std::nullopt;
  return content;
}

std::string ResolveConfigPath(const std::string& path) { return platform::ResolvePathNoCase(path); }

}  // namespace frame
