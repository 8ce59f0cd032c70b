/*
 * Writes timestamped trace lines to a driver's log file, changing to a new file after each period
 * and removing old ones. A write takes the semaphore through WriterTurn; ReadyLocked then
 * refreshes the settings, rotates or opens the file and returns the time, which WriteLocked stamps
 * on the line. CreateTraceLog supplies the file and semaphore that the writes use unchecked, so a
 * log has to be made there. The free Trace functions accept a null log and then do nothing.
 */
#include "frame/trace_log.h"

#include <cerrno>
#include <cstdarg>
#include <new>
#include <optional>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/sync.h"

namespace frame {

namespace {

// One initial count makes the semaphore a mutex: a single writer at a time.
constexpr long kWritersInitial = 1;
constexpr long kWritersMaximum = 100;

constexpr int kTraceClass = kClassInfo;

class SilentReporter : public Reporter {
 public:
  void VReport(int, int, std::va_list) override {}
};

// Stands in for a missing reporter, so that reporter_ is never null.
SilentReporter silentReporter;

Reporter& ReporterOf(const TraceLogOptions& options) {
  return options.reporter != nullptr ? *options.reporter : silentReporter;
}

// A trace message, with the driver number first where the profile's texts take it.
template <class... Args>
void ReportTrace(Reporter& reporter, const TraceProfile& profile, int id, int driverNumber,
                 Args... args) {
  // kNoMessage marks an event for which the profile has no text.
  if (id == kNoMessage) return;
  if (profile.messagesNumbered)
    reporter.Report(id, kTraceClass, driverNumber, args...);
  else
    reporter.Report(id, kTraceClass, args...);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  if (last == '/' || last == '\\') return directory + name;
  return directory + "/" + name;
}

// Holds the writers' semaphore for one call.
class WriterTurn {
 public:
  // The turn is not recursive: a thread that holds it and calls a method that takes it again waits
  // forever.
  explicit WriterTurn(platform::Semaphore& writers) : writers_(writers) {
    writers_.Wait(platform::kInfinite);
  }
  ~WriterTurn() { writers_.Release(); }
  WriterTurn(const WriterTurn&) = delete;
  WriterTurn& operator=(const WriterTurn&) = delete;

 private:
  platform::Semaphore& writers_;
};

}  // namespace

// reporter_ is taken from options_, not from the moved-from parameter, so options_ has to be
// initialised first.
TraceLog::TraceLog(TraceLogOptions options)
    : options_(std::move(options)), reporter_(&ReporterOf(options_)) {}

TraceLog::~TraceLog() { CloseFile(); }

std::int64_t TraceLog::WallNowMs() const {
  return options_.wallNowMs ? options_.wallNowMs() : platform::WallNowMs();
}

void TraceLog::Write(std::string_view text) {
  WriterTurn turn(*writers_);
  if (const auto nowMs = ReadyLocked()) WriteLocked(*nowMs, text);
}

void TraceLog::WriteFormatted(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  VWriteFormatted(format, args);
  va_end(args);
}

void TraceLog::VWriteFormatted(const char* format, std::va_list args) {
  // Formatting happens before the turn is taken, so it does not hold up other writers, but it is
  // also done while tracing is disabled.
  const std::string text = FormatTraceText(format, args);
  Write(text);
}

void TraceLog::WriteTagged(const char* tag, const char* text) {
  const std::optional<std::string> formed = FormatTaggedTraceText(tag, text);
  if (!formed || formed->empty()) {
    ReportTrace(*reporter_, options_.profile, options_.profile.formatError, options_.driverNumber);
    return;
  }
  Write(*formed);
}

std::string TraceLog::DirectedLine(std::string_view direction, std::string_view text) const {
  const TraceProfile& profile = options_.profile;
  std::string line(direction);
  line.append(profile.directedSeparator).append(text);
  // The limit covers direction and separator too, and 0 means none: with a maximum of 10, "RX", ":
  // " and "ABCDEFGH" become "RX: ABCDEF".
  if (profile.directedMax != 0 && line.size() > profile.directedMax)
    line.resize(profile.directedMax);
  return line;
}

void TraceLog::WriteDirected(std::string_view direction, std::string_view text) {
  Write(DirectedLine(direction, text));
}

void TraceLog::WriteDirected(std::string_view direction, const TraceText& text) {
  WriterTurn turn(*writers_);
  // The text is built only once the file is known to be open, which spares the work when tracing
  // is off. It runs inside the turn, so the callback must not use this log.
  if (const auto nowMs = ReadyLocked()) WriteLocked(*nowMs, DirectedLine(direction, text()));
}

void TraceLog::SetSettings(const TraceSettings& settings) {
  WriterTurn turn(*writers_);
  options_.settings = settings;
}

TraceSettings TraceLog::Settings() {
  WriterTurn turn(*writers_);
  return options_.settings;
}

std::string TraceLog::CurrentFilePath() {
  WriterTurn turn(*writers_);
  return file_->IsOpen() ? filePath_ : std::string();
}

std::optional<std::int64_t> TraceLog::ReadyLocked() {
  TraceSettings& settings = options_.settings;
  // Reading before every line lets a changed setting act on that same line. The reader and the
  // reporter are called inside the turn and must not call back into this log's locking methods.
  if (options_.readSettings) options_.readSettings(settings, *reporter_);
  if (!settings.enabled) {
    CloseFile();
    return std::nullopt;
  }
  const std::int64_t nowMs = WallNowMs();
  const std::time_t now = static_cast<std::time_t>(nowMs / 1000);
  // With a period of 60 minutes, a file opened at 12:00:00 is closed by the first line at or after
  // 13:00:00. Nothing rotates while no line is written.
  if (now >= openedAt_ + static_cast<std::time_t>(settings.periodMinutes) * 60) {
    openedAt_ = now;
    CloseFile();
  }
  // This also retries after a failed open, so the log recovers at a later line.
  if (!file_->IsOpen()) OpenFile(nowMs);
  if (!file_->IsOpen()) return std::nullopt;
  return nowMs;
}

void TraceLog::WriteLocked(std::int64_t nowMs, std::string_view text) {
  const std::time_t now = static_cast<std::time_t>(nowMs / 1000);
  const std::optional<std::tm> local = platform::LocalTime(now);
  if (!local) return;
  // A time of 1700000000123 ms splits into 1700000000 s for the date and 123 ms for the line.
  const std::string line = TraceLine(*local, static_cast<int>(nowMs % 1000), text);
  // A lost line is all a failed write costs; the next line tries again.
  if (file_->Write(line)) file_->Flush();
}

void TraceLog::OpenFile(std::int64_t nowMs) {
  const TraceProfile& profile = options_.profile;
  const int nn = options_.driverNumber;
  const std::time_t now = static_cast<std::time_t>(nowMs / 1000);
  const std::optional<std::tm> local = platform::LocalTime(now);
  if (!local) return;

  // Old files are listed where new ones are made, so that rotation finds them.
  const std::string directory = options_.dataDirectory ? options_.dataDirectory() : std::string();
  // The listing is made before the new file exists, so the new file is not among the candidates
  // for deletion.
  const std::vector<std::string> existing =
      platform::ListFiles(directory, TraceFilePattern(profile.filePrefix, nn));
  if (existing.empty()) ReportTrace(*reporter_, profile, profile.noLogFiles, nn);
  for (const std::string& old : TraceFilesToDelete(existing, options_.settings.fileCount))
    platform::RemoveFile(JoinPath(directory, old));

  const std::string path = JoinPath(directory, TraceFileName(profile.filePrefix, nn, *local));
  // Set before the open, so the period counts from the attempt even if that fails.
  openedAt_ = now;
  if (file_->Open(path, platform::FileAccess::kWrite, platform::FileShare::kDenyWrite) !=
      platform::OpenResult::kOk) {
    ReportTrace(*reporter_, profile, profile.cannotCreate, nn, path.c_str(), file_->Error());
    return;
  }
  // Recorded only after a successful open; CloseFile clears it again.
  filePath_ = path;
  ReportTrace(*reporter_, profile, profile.logFileOpened, nn, path.c_str());
}

void TraceLog::CloseFile() {
  // file_ is null when CreateTraceLog could not allocate it, and the destructor still comes
  // through here.
  if (file_ && file_->IsOpen()) file_->Close();
  filePath_.clear();
}

std::unique_ptr<TraceLog> CreateTraceLog(TraceLogOptions options) {
  // Reporter, profile and number are taken before options is moved away, as the failure reports
  // below need them. The reference is to the reporter object itself, not to options.
  Reporter& reporter = ReporterOf(options);
  const TraceProfile profile = options.profile;
  const int nn = options.driverNumber;

  std::unique_ptr<TraceLog> log(new (std::nothrow) TraceLog(std::move(options)));
  if (log) log->file_.reset(new (std::nothrow) platform::SharedFile());
  // The nothrow allocations give null instead of throwing, so running out of memory costs the
  // trace but raises no exception here.
  if (!log || !log->file_) {
    ReportTrace(reporter, profile, profile.noRecord, nn);
    return nullptr;
  }
  log->writers_.reset(new (std::nothrow) platform::Semaphore(kWritersInitial, kWritersMaximum));
  if (!log->writers_) {
    ReportTrace(reporter, profile, profile.noSemaphore, nn, ENOMEM);
    return nullptr;
  }
  return log;
}

// The caller's pointer becomes null, which turns later Trace calls through it into no-ops.
// Destruction does not wait for the semaphore, so all writers must have finished.
void DestroyTraceLog(std::unique_ptr<TraceLog>& log) { log.reset(); }

void TraceWrite(TraceLog* log, std::string_view text) {
  if (log != nullptr) log->Write(text);
}

void TraceWriteFormatted(TraceLog* log, const char* format, ...) {
  // Returning before va_start leaves no argument list to end.
  if (log == nullptr) return;
  std::va_list args;
  va_start(args, format);
  log->VWriteFormatted(format, args);
  va_end(args);
}

void TraceWriteTagged(TraceLog* log, const char* tag, const char* text) {
  if (log != nullptr) log->WriteTagged(tag, text);
}

void TraceWriteDirected(TraceLog* log, std::string_view direction, std::string_view text) {
  if (log != nullptr) log->WriteDirected(direction, text);
}

void TraceWriteDirected(TraceLog* log, std::string_view direction, const TraceText& text) {
  // With a null log the text callback is not run at all.
  if (log != nullptr) log->WriteDirected(direction, text);
}

}  // namespace frame
