/*
 * Filters log lines by priority, folds repeats and writes them to the error stream, while data
 * lines go straight to the output stream. Log, Tick and Finish hand the folder's result to Emit
 * while holding the one mutex that guards folder, level and streams. A run that has gone quiet is
 * only reported when Tick is called, and Finish gives out the last count, so it belongs after the
 * last Log.
 */
#include "log.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace qibhost_program {

namespace {

// The index is the priority number, so the first three names hold their places although
// ParseLogLevel does not accept them.
constexpr const char* kNames[] = {"emergency", "alert", "critical", "error",
                                  "warning",   "notice", "info",    "debug"};

}  // namespace

std::optional<int> ParseLogLevel(std::string_view text) {
  if (text.size() == 1 && text[0] >= '3' && text[0] <= '7') return text[0] - '0';
  for (int p = kPrioErr; p <= kPrioDebug; ++p)
    if (text == kNames[p]) return p;
  if (text == "err") return kPrioErr;
  return std::nullopt;
}

const char* PriorityName(int priority) {
  return priority >= 0 && priority <= kPrioDebug ? kNames[priority] : "notice";
}

// The class is compared whole, not bit by bit: 40 is a notice, not a warning.
int PriorityOfClass(int32_t msgClass) {
  switch (msgClass) {
    case 0:
      return kPrioErr;
    case 8:
      return kPrioWarning;
    case 32:
      return kPrioInfo;
    case 64:
      return kPrioDebug;
    default:
      return kPrioNotice;
  }
}

// Takes the count and resets it, but keeps last_, so further copies of the line still fold. The
// summary has the priority of the line it counts.
std::optional<LogLine> LineFolder::Summary() {
  if (repeats_ == 0 || !last_) return std::nullopt;
  LogLine s{last_->priority, "last line repeated " + std::to_string(repeats_) + " times"};
  repeats_ = 0;
  return s;
}

std::vector<LogLine> LineFolder::Feed(LogLine line, Clock::time_point now) {
  std::vector<LogLine> out;
  // Priority and text must both match; the same text at another priority starts a new run.
  if (last_ && *last_ == line) {
    ++repeats_;
    // With a 10 s interval, a line at 0 s is passed, copies at 3 s and 6 s are counted, and one at
    // 11 s gives "repeated 3 times" and restarts the interval.
    if (now - since_ >= interval_) {
      out.push_back(*Summary());
      since_ = now;
    }
    return out;
  }
  // Has to come before last_ is replaced: the summary takes its priority from there and must
  // follow the line it speaks of.
  if (auto s = Summary()) out.push_back(std::move(*s));
  out.push_back(line);
  last_ = std::move(line);
  since_ = now;
  return out;
}

std::vector<LogLine> LineFolder::Tick(Clock::time_point now) {
  std::vector<LogLine> out;
  if (repeats_ > 0 && now - since_ >= interval_) {
    out.push_back(*Summary());
    since_ = now;
  }
  return out;
}

std::vector<LogLine> LineFolder::Finish() {
  std::vector<LogLine> out;
  if (auto s = Summary()) out.push_back(std::move(*s));
  return out;
}

LogSettings DetectLogSettings() {
  LogSettings settings;
  // systemd passes "device:inode" of the stream it connected to stderr
  if (const char* stream = std::getenv("JOURNAL_STREAM")) {
    struct stat st {};
    unsigned long long dev = 0, ino = 0;
    // The variable is inherited even when stderr was redirected since, so it counts only if it
    // names the stream that is stderr now.
    if (::fstat(STDERR_FILENO, &st) == 0 && std::sscanf(stream, "%llu:%llu", &dev, &ino) == 2 &&
        dev == static_cast<unsigned long long>(st.st_dev) &&
        ino == static_cast<unsigned long long>(st.st_ino))
      settings.journal = true;
  }
  // journald stamps lines itself; a file or pipe gets neither prefix nor time.
  settings.timestamps = !settings.journal && ::isatty(STDERR_FILENO) == 1;
  return settings;
}

Logger::Logger(LogSettings settings, std::FILE* err, std::FILE* out)
    : settings_(settings), err_(err), out_(out), folder_(settings.foldInterval) {}

void Logger::SetLevel(int level) {
  std::lock_guard lock(mutex_);
  settings_.level = level;
}

void Logger::Log(int priority, std::string_view text) {
  std::lock_guard lock(mutex_);
  // A lower number is more urgent. Lines left out here never reach the folder, so they do not end
  // a run of identical lines.
  if (priority > settings_.level) return;
  Emit(folder_.Feed({priority, std::string(text)}, LineFolder::Clock::now()));
}

void Logger::Progress(std::string_view text) {
  // quiet does not change after construction, so it is read without the lock. Log takes the mutex
  // itself; holding it here would deadlock.
  if (settings_.quiet) return;
  Log(kPrioInfo, text);
}

void Logger::Out(std::string_view line) {
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void Logger::Tick() {
  std::lock_guard lock(mutex_);
  Emit(folder_.Tick(LineFolder::Clock::now()));
}

void Logger::Finish() {
  std::lock_guard lock(mutex_);
  Emit(folder_.Finish());
}

namespace {

// A driver's text may carry the line ends it received; written as they are they would split one
// message into two log lines, the second without its priority.
void AppendOneLine(std::string& out, std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters;
    // as unsigned they go through unchanged, which keeps UTF-8 intact.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((u < 0x20 && c != '\t') || u == 0x7F) {
      // Four characters and the closing zero: byte 0x1B becomes \x1B.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
      out += escaped;
    } else {
      out += c;
    }
  }
}

}  // namespace

// Runs with mutex_ held by the caller. An error for journald reads "<3>error: text".
void Logger::Emit(const std::vector<LogLine>& lines) {
  for (const auto& l : lines) {
    std::string text;
    if (settings_.journal) text += "<" + std::to_string(l.priority) + ">";
    if (settings_.timestamps) {
      const auto now = std::chrono::system_clock::now();
      const std::time_t t = std::chrono::system_clock::to_time_t(now);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          now.time_since_epoch()).count() % 1000;
      std::tm tm{};
      ::localtime_r(&t, &tm);
      char stamp[40];
      // strftime returns the length written, so the milliseconds go on right where the seconds
      // end.
      const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
      std::snprintf(stamp + n, sizeof stamp - n, ".%03d ", static_cast<int>(ms));
      text += stamp;
    }
    text += PriorityName(l.priority);
    text += ": ";
    AppendOneLine(text, l.text);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), err_);
  }
  if (!lines.empty()) std::fflush(err_);
}

}  // namespace qibhost_program
