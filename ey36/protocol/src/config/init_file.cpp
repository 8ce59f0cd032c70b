/*
 * Reads the text of the driver's init file line by line into an InitConfig and reports each
 * setting it takes or refuses. ApplyInitFileText first searches the whole text for INCALL, then
 * hands every line that is not skipped to one LineReader, and finally lets it report the log
 * defaults. The reader tries the known patterns in turn, and the first that fits passes its
 * scanned values to a handler through the shared values_. Handlers check a value before narrowing
 * it and note the numbers of faulty lines in problemLines.
 */
#include "ey36/config/init_file.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <vector>

#include "ey36/config/line_scanner.h"
#include "ey36/config/log_keys.h"
#include "ey36/message_ids.h"

namespace ey36 {

namespace {

constexpr int kClass = frame::kClassInfo;

// Both ends are inclusive. The test works on 64 bits so that it can run before a value is
// narrowed: 97280 cast to 16 bits first would become 31744 and pass as a router PC number.
struct Range {
  int64_t low;
  int64_t high;
  bool Holds(int64_t v) const { return v >= low && v <= high; }
};

constexpr Range kRouterPcNumbers{31744, 31999};
constexpr Range kRoutelPcNumbers{32512, 32767};
constexpr Range kRoutelNumbers{1, 255};
constexpr int64_t kRefreshDefault = 60;

// Lives for one pass over one file. It keeps references to the file name, the environment and the
// configuration, so these must outlive it, and line_ is valid only while Handle runs.
class LineReader {
 public:
  LineReader(const std::string& fileName, const InitFileEnv& env, InitConfig& config,
             bool incallFound)
      : fileName_(fileName), env_(env), config_(config), incallFound_(incallFound) {}

  // The current line and its number are stored first because the handlers and Problem read them
  // from the members. A handler must use values_ before another Scan runs, since all patterns
  // share that vector.
  void Handle(const std::string& line, int number) {
    line_ = &line;
    number_ = number;
    if (Scan("PC_NUMBER = %u", 1)) return PcNumber();
    if (Scan("MAX_INIT_TIME = %u", 1)) return MaxInitTime();
    if (TrimEnd(line) == "WRITE_DATE_TIME") {
      config_.writeDateTime = true;
      return Report(msg::kReadInitFileWritingPcDateAndTime);
    }
    // All four values must be found. With fewer, the line is not taken as a routel definition and
    // goes on to the remaining patterns, ending at the invalid-line message if none fits.
    if (Scan("ROUTEL_I%03d = %s %d %s", 4)) return Routel();
    if (Scan(" PC_CALL_TIMEOUT = %u", 1)) return PcCallTimeout();
    if (Scan("MODEM_RESET = %s", 1))
      return ModemText(config_.modemReset, msg::kReadInitFileLineRoutelModemInitStringToo,
                       msg::kReadInitFileRoutelModemInitStringSet);
    if (Scan("MODEM_DIAL_PERFIX = %s", 1))
      return ModemText(config_.modemDialPrefix, msg::kReadInitFileLineRoutelModemDialPerfixString,
                       msg::kReadInitFileRoutelModemDialPerfixStringSet);
    if (Scan("MODEM_AUTO_ANSWER = %s", 1))
      return ModemText(config_.modemAutoAnswer, msg::kReadInitFileLineRoutelModemAutoAnswerString,
                       msg::kReadInitFileRoutelAutoAnswerStringSet);
    if (Scan("MAX_WAIT_TIMER_SEMAPHORE_TELEGRAM = %u", 1)) return SemaphoreWait();
    if (Scan("STATIONS_INIT_DELAY = %u", 1)) return StationsInitDelay();
    if (Scan("MASTER_VPI = %u", 1)) return MasterVpi();
    if (TrimEnd(line) == "INCALL") return Incall();
    if (LogKeys keys; ScanLogKey(line, keys)) return LogKey(keys);
    if (Scan("AS_CHECK_TIME_FILTER = %u", 1)) return CheckTimeFilter();
    if (Scan("AS_CHECK_TIME_REFRESH = %u", 1)) return CheckTimeRefresh();
    Problem(msg::kReadInitFileFileLineIsInvalid, fileName_.c_str(), number_, line_->c_str());
  }

  // Runs after the last line, because the log may be enabled before or after its period and file
  // count are given. Values the file did not set are reported as they stand in the configuration;
  // with the log off there is nothing to tell.
  void Finish() {
    if (!config_.trace.enabled) return;
    if (!periodGiven_)
      Report(msg::kReadInitFilePcToRoutelModemLogPeriod,
             static_cast<int>(config_.trace.periodMinutes));
    if (!fileCountGiven_)
      Report(msg::kReadInitFilePcToRoutelModemNumber, static_cast<int>(config_.trace.fileCount));
  }

 private:
  template <typename... Args>
  void Report(int id, Args... args) const {
    env_.reporter.Report(id, kClass, env_.driverNumber, args...);
  }

  // The message of a line the host is to hear about as well.
  template <typename... Args>
  void Problem(int id, Args... args) {
    // A handler may call this more than once for a line. Lines arrive in ascending order, so
    // comparing with the last entry is enough to list each number once.
    if (config_.problemLines.empty() || config_.problemLines.back() != number_)
      config_.problemLines.push_back(number_);
    Report(id, args...);
  }

  // The count must match exactly, so a line that yields only part of the values is not accepted by
  // this pattern.
  bool Scan(std::string_view pattern, int wanted) {
    return ScanLine(*line_, pattern, values_) == wanted;
  }
  int64_t Number(int i) const { return values_[static_cast<std::size_t>(i)].number; }
  // Clamps instead of wrapping: -5 becomes 0 and 70000 becomes 65535.
  static uint16_t Narrow16(int64_t v) {
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
  }

  // Expects keys from a successful ScanLogKey. If neither a file count nor a period is present,
  // enabled is dereferenced without a test, so it must be set then.
  void LogKey(const LogKeys& keys) {
    if (keys.fileCount) {
      config_.trace.fileCount = static_cast<uint16_t>(*keys.fileCount);
      fileCountGiven_ = true;
      return Report(msg::kReadInitFileNumberOfLogFilesSet,
                    static_cast<int>(config_.trace.fileCount));
    }
    if (keys.periodMinutes) {
      config_.trace.periodMinutes = static_cast<uint16_t>(*keys.periodMinutes);
      periodGiven_ = true;
      return Report(msg::kReadInitFileLogPeriodSetToMinutes,
                    static_cast<int>(config_.trace.periodMinutes));
    }
    // Anything other than 'Y' turns the log off, and this is done without a message.
    config_.trace.enabled = *keys.enabled == 'Y';
    if (config_.trace.enabled) Report(msg::kReadInitFileLogFileEnabled);
  }

  void PcNumber() {
    // A refused number leaves pcNumber as it was. Two messages go out, one naming the line and one
    // the valid range, but the line is listed as a problem once.
    if (!kRouterPcNumbers.Holds(Number(0))) {
      Problem(msg::kReadInitFileFileLineInvalidPcNumber, fileName_.c_str(), number_,
              line_->c_str());
      return Report(msg::kReadInitFilePcNumberMustBeBetween31744);
    }
    config_.pcNumber = static_cast<uint16_t>(Number(0));
    Report(msg::kReadInitFilePcNumberIsSet, static_cast<unsigned>(config_.pcNumber));
  }

  void MaxInitTime() {
    if (!Range{1, 100}.Holds(Number(0))) {
      Problem(msg::kReadInitFileFileLineInvalidMaximumTime, fileName_.c_str(), number_,
              line_->c_str());
      return Report(msg::kReadInitFileMaximumTimeToWaitForInitPhaseMust);
    }
    config_.maxInitTime = static_cast<uint16_t>(Number(0));
    Report(msg::kReadInitFileMaximumTimeToWaitForInitPhase,
           static_cast<unsigned>(config_.maxInitTime));
  }

  void Routel() {
    // The flag comes from the search over the whole file, so routel lines are ignored even when
    // they stand above the INCALL line.
    if (incallFound_)
      return Problem(msg::kReadInitFileLineIgnoredForIncomingCallVpi, line_->c_str());
    const int64_t routel = Number(0);
    // This check has to come before the number is used as an index into routels.
    if (!kRoutelNumbers.Holds(routel))
      return Problem(msg::kReadInitFileErrorInvalidRoutelNumberValid1,
                    static_cast<unsigned>(number_), fileName_.c_str());
    // The values follow the pattern: 0 is the routel number, 1 the telephone number, 2 the PC
    // number and 3 the identification.
    const int64_t pc = Number(2);
    if (!kRoutelPcNumbers.Holds(pc)) {
      Problem(msg::kReadInitFileFileLineInvalidPcNumber2, fileName_.c_str(), number_,
              line_->c_str());
      return Report(msg::kReadInitFilePcNumberMustBeBetween32512);
    }
    const int slot = static_cast<int>(routel);
    auto& record = config_.routels[static_cast<std::size_t>(slot)];
    // The first definition of a routel wins; a later line for the same number changes nothing.
    if (record)
      return Problem(msg::kReadInitFileLineWarningRoutelNumberAlreadyDefined,
                    static_cast<unsigned>(number_), static_cast<unsigned>(slot));
    // With nothrow a failed allocation gives null, which is reported as a problem of this line,
    // and reading goes on.
    record.reset(new (std::nothrow) ROUTEL_PARAMS);
    if (!record) return Problem(msg::kReadInitFileFailedToAllocateMemoryForRoutel, slot);
    // Without a createIsland callback this step counts as done. If the callback fails, the record
    // is dropped again, so that no routel is left without its island and the slot counts as
    // undefined.
    if (env_.createIsland && !env_.createIsland(slot)) {
      record.reset();
      return Problem(msg::kReadInitFileFailedToAllocateMemoryForIslands, slot);
    }
    const std::string& phone = values_[1].text;
    if (phone.size() > kMaxConfigText)
      return Problem(msg::kReadInitFileLineRoutelTelephoneNoStringToo,
                    static_cast<unsigned>(number_), phone.c_str());
    record->telephoneNumber = phone;
    Report(msg::kReadInitFileTelephoneNoOfRoutelSet, slot, record->telephoneNumber.c_str());
    record->RoutelIdentification = values_[3].text;
    Report(msg::kReadInitFileRoutelRoutelIdSet, slot, record->RoutelIdentification.c_str());
    record->pcNumber = static_cast<uint16_t>(pc);
    Report(msg::kReadInitFileRoutelPcNumberSet, slot, static_cast<int>(record->pcNumber));
    // The first complete routel line switches routel communication on, so the message appears only
    // once.
    if (!config_.routelMode) {
      config_.routelMode = true;
      Report(msg::kReadInitFileRoutelCommunicationsEnabled);
    }
  }

  void PcCallTimeout() {
    if (!Range{20, 120}.Holds(Number(0)))
      return Problem(msg::kReadInitFileRoutelPcCallTimeoutMust);
    config_.pcCallTimeout = static_cast<uint16_t>(Number(0));
    Report(msg::kReadInitFilePcToRoutelModemDialTimeout, static_cast<int>(config_.pcCallTimeout));
  }

  // Shared by the three modem strings. The caller chooses the target field and the two message
  // ids; a text that is too long leaves the field unchanged.
  void ModemText(std::string& field, int tooLong, int stored) {
    const std::string& text = values_[0].text;
    if (text.size() > kMaxConfigText)
      return Problem(tooLong, static_cast<unsigned>(number_), line_->c_str());
    field = text;
    Report(stored, field.c_str());
  }

  void SemaphoreWait() {
    if (!Range{1, 32}.Holds(Number(0)))
      return Problem(msg::kReadInitFileMaxWaitTimerSemaphoreTelegramIsSetToIncorrect,
                    static_cast<int>(Number(0)));
    config_.maxWaitTimerSemaphoreTelegram = static_cast<uint16_t>(Number(0));
    Report(msg::kReadInitFileMaxWaitTimerSemaphoreTelegramIsSet, static_cast<int>(Number(0)));
  }

  void StationsInitDelay() {
    if (!Range{1, 30}.Holds(Number(0)))
      return Problem(msg::kReadInitFileStationsInitDelayIsSetToIncorrect,
                    static_cast<int>(Number(0)));
    // The file gives seconds and the field holds milliseconds. The limit of 30 gives 30000, which
    // fits 16 bits; a limit above 65 would not.
    config_.stationsInitDelayMs = static_cast<uint16_t>(Number(0) * 1000);
    Report(msg::kReadInitFileStationsInitDelayIsSetToS, static_cast<int>(Number(0)));
  }

  void MasterVpi() {
    if (!Range{1, 32}.Holds(Number(0)))
      return Problem(msg::kReadInitFileMasterVpiNumberMustBeBetween);
    config_.masterVpi = static_cast<uint8_t>(Number(0));
    Report(msg::kReadInitFileMasterVpiNoIsSet, static_cast<int>(config_.masterVpi));
  }

  // Routel mode is set here because the routel lines, which otherwise switch it on, are ignored in
  // such a file.
  void Incall() {
    config_.incomingCallsOnly = true;
    config_.routelMode = true;
    Report(msg::kReadInitFileThisVpiIsSetForIncoming, env_.driverNumber);
    Report(msg::kReadInitFileIncomingCallsVpiRoutelCommunicationsEnabled);
  }

  // The clamped value is stored and reported before the limit is looked at. A value of 90 is
  // therefore kept, and the line is also listed as a problem.
  void CheckTimeFilter() {
    config_.asCheckTimeFilter = Narrow16(Number(0));
    Report(msg::kReadInitFileAsCheckTimeFilterIsSet, static_cast<int>(config_.asCheckTimeFilter));
    if (config_.asCheckTimeFilter > 60)
      Problem(msg::kReadInitFileAsCheckTimeFilterIsSetToIncorrect,
             static_cast<int>(config_.asCheckTimeFilter));
  }

  // Zero is accepted besides 15 to 1440. Any other value, such as 10, sets the default of 60,
  // which also replaces a valid value from an earlier line.
  void CheckTimeRefresh() {
    const int64_t value = Number(0);
    if (value == 0 || Range{15, 1440}.Holds(value)) {
      config_.asCheckTimeRefresh = static_cast<uint16_t>(value);
      return Report(msg::kReadInitFileAsCheckTimeRefreshIsSetToMin, static_cast<int>(value));
    }
    Problem(msg::kReadInitFileAsCheckTimeRefreshIsSetToIncorrect, static_cast<int>(value), 15,
            1440, 0);
    Report(msg::kReadInitFileAsCheckTimeRefreshIsSetToDefault, static_cast<int>(kRefreshDefault));
    config_.asCheckTimeRefresh = static_cast<uint16_t>(kRefreshDefault);
  }

  const std::string& fileName_;
  const InitFileEnv& env_;
  InitConfig& config_;
  const bool incallFound_;
  const std::string* line_ = nullptr;
  int number_ = 0;
  std::vector<ScannedValue> values_;
  bool fileCountGiven_ = false;
  bool periodGiven_ = false;
};

}  // namespace

// The precision pads with zeros, so driver 7 gives "vpiS3607.int". Even the longest int fits the
// buffer.
std::string InitFileName(int driverNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "vpiS36%.2d.int", driverNumber);
  return name;
}

// Only the three fields below are reset. Everything else keeps what the caller put in, so routels
// already present in config count as already defined.
void ApplyInitFileText(std::string_view content, const std::string& fileName,
                       const InitFileEnv& env, InitConfig& config) {
  config.asCheckTimeRefresh = static_cast<uint16_t>(kRefreshDefault);
  // The file can only set 1 to 100, so 0 afterwards means that no valid line gave the time.
  config.maxInitTime = 0;
  config.problemLines.clear();
  const std::vector<std::string> lines = ConfigFileLines(content);
  bool incallFound = false;
  for (const std::string& line : lines)
    if (!IsSkippedConfigLine(line) && TrimEnd(line) == "INCALL") incallFound = true;

  LineReader reader(fileName, env, config, incallFound);
  int number = 0;
  for (const std::string& line : lines) {
    // Skipped lines are counted too, so that the numbers in messages and problemLines match the
    // position in the file.
    ++number;
    if (!IsSkippedConfigLine(line)) reader.Handle(line, number);
  }
  reader.Finish();
}

}  // namespace ey36
