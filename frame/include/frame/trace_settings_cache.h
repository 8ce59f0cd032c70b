// Keeps the parse of a configuration file between trace lines and parses it again only when the
// file changed, so that re-reading the settings before every line costs a stat, not a read.
//
// A driver's settings reader, for example:
//   TraceSettingsCache<LogKeys> cache(instance.initFileName, ParseLogKeys);
//   options.readSettings = [&cache](TraceSettings& s, Reporter& r) {
//     const LogKeys* keys = cache.Get();
//     if (keys == nullptr) { r.Report(...missing file...); return; }
//     ApplyLogKeys(*keys, s, r);   // reports the messages of every read, cached or not
//   };
//
// Not thread-safe: the trace log calls its reader under its semaphore.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace frame {

// What tells two versions of a file apart without reading it.
struct FileSignature {
  bool exists = false;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  bool operator==(const FileSignature&) const = default;
};

FileSignature ReadFileSignature(const std::string& path);

// File times advance in clock ticks, so an edit within the same tick as the last read can leave
// the signature unchanged; while a file's times are this recent its content is compared instead.
inline constexpr std::int64_t kRecentChangeWindowNs = 2'000'000'000;
bool IsRecentlyChanged(const FileSignature& signature);

// The whole content of path; nullopt when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// The path of the existing file whatever its letter case, else the path as given.
std::string ResolveConfigPath(const std::string& path);

template <typename Parsed>
class TraceSettingsCache {
 public:
  using Parser = std::function<Parsed(const std::string& content)>;

  TraceSettingsCache(std::string path, Parser parse)
      : path_(std::move(path)), parse_(std::move(parse)) {}

  // The parse of the file as it is now; null when the file cannot be read. The pointer stays
  // valid until the next call.
  const Parsed* Get() {
    if (path_.empty()) return Forget();
    FileSignature signature = ReadFileSignature(resolved_);
    if (!signature.exists) {
      resolved_ = ResolveConfigPath(path_);
      signature = ReadFileSignature(resolved_);
      if (!signature.exists) return Forget();
    }
    if (parsed_ && signature == signature_ && !recent_) return &*parsed_;
    std::optional<std::string> content = ReadWholeFile(resolved_);
    if (!content) return Forget();
    if (!parsed_ || *content != content_) {
      parsed_ = parse_(*content);
      ++parseCount_;
      content_ = std::move(*content);
    }
    signature_ = signature;
    recent_ = IsRecentlyChanged(signature);
    return &*parsed_;
  }

  const std::string& Path() const { return path_; }
  // How often the content was parsed, to see that unchanged files are not.
  int ParseCount() const { return parseCount_; }

 private:
  const Parsed* Forget() {
    parsed_.reset();
    content_.clear();
    signature_ = {};
    return nullptr;
  }

  std::string path_;
  std::string resolved_ = path_;
  Parser parse_;
  std::optional<Parsed> parsed_;
  std::string content_;
  FileSignature signature_;
  bool recent_ = false;
  int parseCount_ = 0;
};

}  // namespace frame
