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

constexpr long kWritersInitial = 1;
constexpr long kWritersMaximum = 100;

// Messages of the trace log (ey36link / ey24link numbers).
constexpr int kEy36NoLogFiles = 508;
constexpr int kEy36CannotCreate = 509;
constexpr int kEy36LogFileOpened = 510;
constexpr int kEy36FormatError = 511;
constexpr int kEy36NoSemaphore = 512;
constexpr int kEy36NoRecord = 513;
constexpr int kEy24NoLogFiles = 249;
constexpr int kEy24CannotCreate = 250;
constexpr int kEy24NoSemaphore = 251;
constexpr int kEy24NoRecord = 252;
constexpr int kTraceClass = kClassInfo;

class SilentReporter : public Reporter {
 public:
  void VReport(int, int, std::va_list) override {}
};

SilentReporter silentReporter;

Reporter& ReporterOf(const TraceLogOptions& options) {
  return options.reporter != nullptr ? *options.reporter : silentReporter;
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

TraceLog::TraceLog(TraceLogOptions options)
    : options_(std::move(options)), reporter_(&ReporterOf(options_)) {}

TraceLog::~TraceLog() { CloseFile(); }

std::int64_t TraceLog::WallNowMs() const {
  return options_.wallNowMs ? options_.wallNowMs() : platform::WallNowMs();
}

void TraceLog::Write(std::string_view text) {
  WriterTurn turn(*writers_);
  WriteLocked(text);
}

void TraceLog::WriteFormatted(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  VWriteFormatted(format, args);
  va_end(args);
}

void TraceLog::VWriteFormatted(const char* format, std::va_list args) {
  const std::string text = FormatEy24TraceText(format, args);
  Write(text);
}

void TraceLog::WriteTagged(const char* tag, const char* text) {
  const std::optional<std::string> formed = FormatEy36TraceText(tag, text);
  if (!formed || formed->empty()) {
    reporter_->Report(kEy36FormatError, kTraceClass, options_.driverNumber);
    return;
  }
  Write(*formed);
}

void TraceLog::WriteDirected(std::string_view direction, std::string_view text) {
  std::string line(direction);
  if (options_.variant == TraceVariant::kEy36) {
    line.append(" : ").append(text);
  } else {
    line.append(" ").append(text);
    if (line.size() > kEy24TraceTextMax) line.resize(kEy24TraceTextMax);
  }
  Write(line);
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

void TraceLog::WriteLocked(std::string_view text) {
  TraceSettings& settings = options_.settings;
  if (options_.readSettings) options_.readSettings(settings, *reporter_);
  if (!settings.enabled) {
    CloseFile();
    return;
  }
  const std::int64_t nowMs = WallNowMs();
  const std::time_t now = static_cast<std::time_t>(nowMs / 1000);
  if (now >= openedAt_ + static_cast<std::time_t>(settings.periodMinutes) * 60) {
    openedAt_ = now;
    CloseFile();
  }
  if (!file_->IsOpen()) OpenFile(nowMs);
  if (!file_->IsOpen()) return;
  const std::optional<std::tm> local = platform::LocalTime(now);
  if (!local) return;
  const std::string line = TraceLine(*local, static_cast<int>(nowMs % 1000), text);
  // A lost line is all a failed write costs; the next line tries again.
  if (file_->Write(line)) file_->Flush();
}

void TraceLog::OpenFile(std::int64_t nowMs) {
  const bool ey36 = options_.variant == TraceVariant::kEy36;
  const int nn = options_.driverNumber;
  const std::time_t now = static_cast<std::time_t>(nowMs / 1000);
  const std::optional<std::tm> local = platform::LocalTime(now);
  if (!local) return;

  // Old files are listed where new ones are made, so that rotation finds them.
  const std::string directory = options_.dataDirectory ? options_.dataDirectory() : std::string();
  const std::vector<std::string> existing =
      platform::ListFiles(directory, TraceFilePattern(options_.variant, nn));
  if (existing.empty()) {
    if (ey36)
      reporter_->Report(kEy36NoLogFiles, kTraceClass, nn);
    else
      reporter_->Report(kEy24NoLogFiles, kTraceClass);
  }
  for (const std::string& old : TraceFilesToDelete(existing, options_.settings.fileCount))
    platform::RemoveFile(JoinPath(directory, old));

  const std::string path = JoinPath(directory, TraceFileName(options_.variant, nn, *local));
  openedAt_ = now;
  if (file_->Open(path, platform::FileAccess::kWrite, platform::FileShare::kDenyWrite) !=
      platform::OpenResult::kOk) {
    const int error = file_->Error();
    if (ey36)
      reporter_->Report(kEy36CannotCreate, kTraceClass, nn, path.c_str(), error);
    else
      reporter_->Report(kEy24CannotCreate, kTraceClass, path.c_str(), error);
    return;
  }
  filePath_ = path;
  if (ey36) reporter_->Report(kEy36LogFileOpened, kTraceClass, nn, path.c_str());
}

void TraceLog::CloseFile() {
  if (file_ && file_->IsOpen()) file_->Close();
  filePath_.clear();
}

std::unique_ptr<TraceLog> CreateTraceLog(TraceLogOptions options) {
  Reporter& reporter = ReporterOf(options);
  const bool ey36 = options.variant == TraceVariant::kEy36;
  const int nn = options.driverNumber;

  std::unique_ptr<TraceLog> log(new (std::nothrow) TraceLog(std::move(options)));
  if (log) log->file_.reset(new (std::nothrow) platform::SharedFile());
  if (!log || !log->file_) {
    if (ey36)
      reporter.Report(kEy36NoRecord, kTraceClass, nn);
    else
      reporter.Report(kEy24NoRecord, kTraceClass);
    return nullptr;
  }
  log->writers_.reset(new (std::nothrow) platform::Semaphore(kWritersInitial, kWritersMaximum));
  if (!log->writers_) {
    if (ey36)
      reporter.Report(kEy36NoSemaphore, kTraceClass, nn, ENOMEM);
    else
      reporter.Report(kEy24NoSemaphore, kTraceClass, ENOMEM);
    return nullptr;
  }
  return log;
}

void DestroyTraceLog(std::unique_ptr<TraceLog>& log) { log.reset(); }

void TraceWrite(TraceLog* log, std::string_view text) {
  if (log != nullptr) log->Write(text);
}

void TraceWriteFormatted(TraceLog* log, const char* format, ...) {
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

}  // namespace frame
