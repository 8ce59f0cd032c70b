// The per-instance protocol trace: time-stamped lines of the serial traffic in rotating files.
//
// Wiring in a driver instance:
//   TraceLogOptions options;
//   options.profile = driverProfile.trace;          // names, line form, messages
//   options.driverNumber = nn;
//   options.reporter = &instanceReporter;           // must outlive the log
//   options.readSettings = ...;                     // the driver's configuration reader
//   options.dataDirectory = HostDataDirectory;      // asks the host (links qibcore)
//   instance.traceLog = CreateTraceLog(std::move(options));   // null on failure
//   TraceWriteDirected(instance.traceLog.get(), "TX", text);  // any thread; null does nothing
//   DestroyTraceLog(instance.traceLog);             // at EndVpi
//
// The settings are read again before every line through readSettings, so an edit of the
// configuration file takes effect at the next line; TraceSettingsCache (trace_settings_cache.h)
// keeps that cheap.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame/driver_profile.h"
#include "frame/reporter.h"
#include "frame/trace_format.h"

namespace platform {
class Semaphore;
class SharedFile;
}  // namespace platform

namespace frame {

// Reads the three settings again from the configuration file into settings and reports its own
// messages; a reader may reset them to its defaults first or change only the keys it finds.
using TraceSettingsReader = std::function<void(TraceSettings& settings, Reporter& reporter)>;

// The directory the trace files go to; empty means the current directory.
using DataDirectoryProvider = std::function<std::string()>;

// Makes a line's text only when the line is written, so that a trace switched off costs no
// formatting.
using TraceText = std::function<std::string()>;

// Wall time in milliseconds since the epoch; the platform clock unless a test replaces it.
using WallClockMs = std::function<std::int64_t()>;

struct TraceLogOptions {
  TraceProfile profile;
  int driverNumber = 0;
  TraceSettings settings;            // in force until the first read
  TraceSettingsReader readSettings;  // null: settings stay as given
  DataDirectoryProvider dataDirectory;
  WallClockMs wallNowMs;         // null: platform::WallNowMs
  Reporter* reporter = nullptr;  // null: nothing is reported
};

class TraceLog {
 public:
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // One line with text as given.
  void Write(std::string_view text);
  // Printf form: format and arguments, at most 255 characters.
  void WriteFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void VWriteFormatted(const char* format, std::va_list args);
  // Tagged form: "tag : text".
  void WriteTagged(const char* tag, const char* text);
  // A line of the serial library: direction, the profile's separator, text, cut as the
  // profile says ("TX : text", "TX text").
  void WriteDirected(std::string_view direction, std::string_view text);
  void WriteDirected(std::string_view direction, const TraceText& text);

  // For the configuration reader at start-up; waits for writers like a line does.
  void SetSettings(const TraceSettings& settings);
  TraceSettings Settings();
  // Path of the open trace file, empty while none is open.
  std::string CurrentFilePath();

 private:
  friend std::unique_ptr<TraceLog> CreateTraceLog(TraceLogOptions options);
  explicit TraceLog(TraceLogOptions options);

  // Reads the settings and readies the file; the time to stamp the line with, or none when no
  // line is to be written now.
  std::optional<std::int64_t> ReadyLocked();
  void WriteLocked(std::int64_t nowMs, std::string_view text);
  std::string DirectedLine(std::string_view direction, std::string_view text) const;
  void OpenFile(std::int64_t nowMs);
  void CloseFile();
  std::int64_t WallNowMs() const;

  TraceLogOptions options_;
  Reporter* reporter_;  // never null
  std::unique_ptr<platform::Semaphore> writers_;
  std::unique_ptr<platform::SharedFile> file_;  // open or not
  std::string filePath_;
  std::time_t openedAt_ = 0;  // seconds since the epoch
};

// Allocates the record and its semaphore. On failure reports the profile's noRecord or
// noSemaphore and returns null: the instance then traces nothing.
std::unique_ptr<TraceLog> CreateTraceLog(TraceLogOptions options);
// Closes the file and releases the record.
void DestroyTraceLog(std::unique_ptr<TraceLog>& log);

// The calls of the drivers, which do nothing when the instance has no trace log.
void TraceWrite(TraceLog* log, std::string_view text);
void TraceWriteFormatted(TraceLog* log, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void TraceWriteTagged(TraceLog* log, const char* tag, const char* text);
// Fits the serial library's trace sink.
void TraceWriteDirected(TraceLog* log, std::string_view direction, std::string_view text);
void TraceWriteDirected(TraceLog* log, std::string_view direction, const TraceText& text);

// The host's data directory (QibGetFilePathSufix with 4); empty when the host gives none.
// Defined apart so that only a driver linking qibcore pulls it in.
std::string HostDataDirectory();

}  // namespace frame
