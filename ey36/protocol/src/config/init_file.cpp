#include "ey36/config/init_file.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <vector>

#include "ey36/config/line_scanner.h"

namespace ey36 {

namespace {

constexpr int kClass = frame::kClassInfo;

struct Range {
  int64_t low;
  int64_t high;
  bool Holds(int64_t v) const { return v >= low && v <= high; }
};

constexpr Range kRouterPcNumbers{31744, 31999};
constexpr Range kRoutelPcNumbers{32512, 32767};
constexpr Range kRoutelNumbers{1, 255};
constexpr int64_t kRefreshDefault = 60;

std::string Upper(std::string_view line) {
  std::string out(line);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view TrimEnd(std::string_view line) {
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
    line.remove_suffix(1);
  return line;
}

// Lines as the reader examines them: upper case, without the line end.
std::vector<std::string> SplitLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Upper(line));
    start = end + 1;
  }
  return lines;
}

// Blank lines count as empty: they say nothing.
bool IsSkipped(std::string_view line) { return TrimEnd(line).empty() || line.starts_with("//"); }

class LineReader {
 public:
  LineReader(const std::string& fileName, const InitFileEnv& env, InitConfig& config,
             bool incallFound)
      : fileName_(fileName), env_(env), config_(config), incallFound_(incallFound) {}

  void Handle(const std::string& line, int number) {
    line_ = &line;
    number_ = number;
    if (Scan("PC_NUMBER = %u", 1)) return PcNumber();
    if (Scan("MAX_INIT_TIME = %u", 1)) return MaxInitTime();
    if (TrimEnd(line) == "WRITE_DATE_TIME") {
      config_.writeDateTime = true;
      return Report(402);
    }
    if (Scan("ROUTEL_I%03d = %s %d %s", 4)) return Routel();
    if (Scan(" PC_CALL_TIMEOUT = %u", 1)) return PcCallTimeout();
    if (Scan("MODEM_RESET = %s", 1)) return ModemText(config_.modemReset, 422, 423);
    if (Scan("MODEM_DIAL_PERFIX = %s", 1)) return ModemText(config_.modemDialPrefix, 424, 425);
    if (Scan("MODEM_AUTO_ANSWER = %s", 1)) return ModemText(config_.modemAutoAnswer, 426, 427);
    if (Scan("MAX_WAIT_TIMER_SEMAPHORE_TELEGRAM = %u", 1)) return SemaphoreWait();
    if (Scan("STATIONS_INIT_DELAY = %u", 1)) return StationsInitDelay();
    if (Scan("MASTER_VPI = %u", 1)) return MasterVpi();
    if (TrimEnd(line) == "INCALL") return Incall();
    if (Scan(" NB_LOG_FILES = %u", 1)) {
      config_.trace.fileCount = Narrow16(Number(0));
      fileCountGiven_ = true;
      return Report(432, static_cast<int>(config_.trace.fileCount));
    }
    if (Scan(" LOG_PERIOD = %u", 1)) {
      config_.trace.periodMinutes = Narrow16(Number(0));
      periodGiven_ = true;
      return Report(433, static_cast<int>(config_.trace.periodMinutes));
    }
    if (Scan(" LOG_ENABLED = %c", 1)) {
      config_.trace.enabled = values_[0].text == "Y";
      if (config_.trace.enabled) Report(434);
      return;
    }
    if (Scan("AS_CHECK_TIME_FILTER = %u", 1)) return CheckTimeFilter();
    if (Scan("AS_CHECK_TIME_REFRESH = %u", 1)) return CheckTimeRefresh();
    Report(435, fileName_.c_str(), number_, line_->c_str());
  }

  void Finish() {
    if (!config_.trace.enabled) return;
    if (!periodGiven_) Report(631, static_cast<int>(config_.trace.periodMinutes));
    if (!fileCountGiven_) Report(632, static_cast<int>(config_.trace.fileCount));
  }

 private:
  template <typename... Args>
  void Report(int id, Args... args) const {
    env_.reporter.Report(id, kClass, env_.driverNumber, args...);
  }

  bool Scan(std::string_view pattern, int wanted) {
    return ScanLine(*line_, pattern, values_) == wanted;
  }
  int64_t Number(int i) const { return values_[static_cast<std::size_t>(i)].number; }
  static uint16_t Narrow16(int64_t v) {
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
  }

  void PcNumber() {
    if (!kRouterPcNumbers.Holds(Number(0))) {
      Report(396, fileName_.c_str(), number_, line_->c_str());
      return Report(397);
    }
    config_.pcNumber = static_cast<uint16_t>(Number(0));
    Report(398, static_cast<unsigned>(config_.pcNumber));
  }

  void MaxInitTime() {
    if (!Range{1, 100}.Holds(Number(0))) {
      Report(399, fileName_.c_str(), number_, line_->c_str());
      return Report(400);
    }
    config_.maxInitTime = static_cast<uint16_t>(Number(0));
    Report(401, static_cast<unsigned>(config_.maxInitTime));
  }

  void Routel() {
    if (incallFound_) return Report(408, line_->c_str());
    const int64_t routel = Number(0);
    if (!kRoutelNumbers.Holds(routel))
      return Report(409, static_cast<unsigned>(number_), fileName_.c_str());
    const int64_t pc = Number(2);
    if (!kRoutelPcNumbers.Holds(pc)) {
      Report(410, fileName_.c_str(), number_, line_->c_str());
      return Report(411);
    }
    const int slot = static_cast<int>(routel);
    auto& record = config_.routels[static_cast<std::size_t>(slot)];
    if (record) return Report(414, static_cast<unsigned>(number_), static_cast<unsigned>(slot));
    record.reset(new (std::nothrow) ROUTEL_PARAMS);
    if (!record) return Report(412, slot);
    if (env_.createIsland && !env_.createIsland(slot)) {
      record.reset();
      return Report(413, slot);
    }
    const std::string& phone = values_[1].text;
    if (phone.size() > kMaxConfigText)
      return Report(415, static_cast<unsigned>(number_), phone.c_str());
    record->telephoneNumber = phone;
    Report(416, slot, record->telephoneNumber.c_str());
    record->RoutelIdentification = values_[3].text;
    Report(417, slot, record->RoutelIdentification.c_str());
    record->pcNumber = static_cast<uint16_t>(pc);
    Report(418, slot, static_cast<int>(record->pcNumber));
    if (!config_.routelMode) {
      config_.routelMode = true;
      Report(419);
    }
  }

  void PcCallTimeout() {
    if (!Range{20, 120}.Holds(Number(0))) return Report(420);
    config_.pcCallTimeout = static_cast<uint16_t>(Number(0));
    Report(421, static_cast<int>(config_.pcCallTimeout));
  }

  void ModemText(std::string& field, int tooLong, int stored) {
    const std::string& text = values_[0].text;
    if (text.size() > kMaxConfigText)
      return Report(tooLong, static_cast<unsigned>(number_), line_->c_str());
    field = text;
    Report(stored, field.c_str());
  }

  void SemaphoreWait() {
    if (!Range{1, 32}.Holds(Number(0))) return Report(657, static_cast<int>(Number(0)));
    config_.maxWaitTimerSemaphoreTelegram = static_cast<uint16_t>(Number(0));
    Report(656, static_cast<int>(Number(0)));
  }

  void StationsInitDelay() {
    if (!Range{1, 30}.Holds(Number(0))) return Report(661, static_cast<int>(Number(0)));
    config_.stationsInitDelayMs = static_cast<uint16_t>(Number(0) * 1000);
    Report(660, static_cast<int>(Number(0)));
  }

  void MasterVpi() {
    if (!Range{1, 32}.Holds(Number(0))) return Report(428);
    config_.masterVpi = static_cast<uint8_t>(Number(0));
    Report(429, static_cast<int>(config_.masterVpi));
  }

  void Incall() {
    config_.incomingCallsOnly = true;
    config_.routelMode = true;
    Report(430, env_.driverNumber);
    Report(431);
  }

  void CheckTimeFilter() {
    config_.asCheckTimeFilter = Narrow16(Number(0));
    Report(647, static_cast<int>(config_.asCheckTimeFilter));
    if (config_.asCheckTimeFilter > 60) Report(648, static_cast<int>(config_.asCheckTimeFilter));
  }

  void CheckTimeRefresh() {
    const int64_t value = Number(0);
    if (value == 0 || Range{15, 1440}.Holds(value)) {
      config_.asCheckTimeRefresh = static_cast<uint16_t>(value);
      return Report(663, static_cast<int>(value));
    }
    Report(665, static_cast<int>(value), 15, 1440, 0);
    Report(664, static_cast<int>(kRefreshDefault));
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

std::string InitFileName(int driverNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "vpiS36%.2d.int", driverNumber);
  return name;
}

void ApplyInitFileText(std::string_view content, const std::string& fileName,
                       const InitFileEnv& env, InitConfig& config) {
  config.asCheckTimeRefresh = static_cast<uint16_t>(kRefreshDefault);
  config.maxInitTime = 0;
  const std::vector<std::string> lines = SplitLines(content);
  bool incallFound = false;
  for (const std::string& line : lines)
    if (!IsSkipped(line) && TrimEnd(line) == "INCALL") incallFound = true;

  LineReader reader(fileName, env, config, incallFound);
  int number = 0;
  for (const std::string& line : lines) {
    ++number;
    if (!IsSkipped(line)) reader.Handle(line, number);
  }
  reader.Finish();
}

}  // namespace ey36
