/*
 * Keeps a set of simulated stations running against the router: a background thread moves their
 * schedules on with the platform clock, and text commands change or query them. Commands from the
 * router reach the set through the handler installed at construction; pages that arise from a
 * schedule or an operator command are posted to the router here. The runner's mutex guards the
 * stop flag, while the set does its own locking, so a text command can run while the thread waits.
 * Stopping joins the thread and then stops the command reader.
 */
#include "sim/router291/station_runner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/clock.h"

namespace sim::router291 {

StationRunner::StationRunner(Router291& router, std::unique_ptr<StationSet> stations,
                             std::chrono::milliseconds tick)
    : router_(router), stations_(std::move(stations)), tick_(tick) {
  router_.SetStationHandler(stations_->Handler());
  thread_ = std::thread([this] { Run(); });
}

StationRunner::~StationRunner() {
  Stop();
  // The handler holds a plain pointer to the set, so it is removed before the members are
  // destroyed.
  router_.SetStationHandler({});
}

std::unique_ptr<StationRunner> StationRunner::FromFiles(Router291& router,
                                                        const std::vector<std::string>& files,
                                                        uint16_t pcNumber,
                                                        std::vector<std::string>& errors) {
  std::vector<StationConfig> all;
  for (const auto& path : files) {
    StationFile file = LoadStationFile(path);
    for (auto& e : file.errors) errors.push_back(path + ": " + e);
    for (auto& s : file.stations) all.push_back(std::move(s));
  }
  // One bad file prevents the start as a whole; errors already in the list on entry count as well.
  if (!errors.empty()) return nullptr;
  return std::make_unique<StationRunner>(router,
                                         std::make_unique<StationSet>(std::move(all), pcNumber));
}

void StationRunner::Post(const ResponsePages& pages) {
  for (const auto& page : pages) router_.PostResponsePage(page);
}

void StationRunner::Stop() {
  {
    // Set under the lock so that the thread cannot miss the wake-up between testing stop_ and
    // going to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // joinable() is false after the first join, which lets the destructor call Stop() again after an
  // explicit one.
  if (thread_.joinable()) thread_.join();
  reader_.Stop();
}

std::string StationRunner::Execute(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.empty()) return "error: empty command";
  // Same rule as for numbers in station files: the whole word, decimal, hex or octal, inclusive
  // bounds. *out is written even when the result is false.
  const auto number = [](const std::string& text, long long low, long long high, long long* out) {
    char* end = nullptr;
    errno = 0;
    *out = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && end == text.c_str() + text.size() && errno != ERANGE && *out >= low &&
           *out <= high;
  };
  long long station = 0;
  // Comes before the station check because it has no station argument. The time is added to what
  // the thread feeds in from the clock.
  if (w[0] == "advance") {
    long long ms = 0;
    if (w.size() != 2 || !number(w[1], 0, 86400000, &ms)) return "error: advance MS";
    const ResponsePages pages = stations_->Advance(ms);
    Post(pages);
    return "ok " + std::to_string(pages.size()) + " pages";
  }
  if (w.size() < 2 || !number(w[1], 0, 32000, &station)) return "error: station 0-32000 expected";
  const uint16_t as = uint16_t(station);
  if (w[0] == "set") {
    long long mfa = 0;
    char* end = nullptr;
    const double value = w.size() == 4 ? std::strtod(w[3].c_str(), &end) : 0.0;
    if (w.size() != 4 || !number(w[2], 0, 255, &mfa) || end != w[3].c_str() + w[3].size() ||
        !std::isfinite(value))
      return "error: set STATION MFA VALUE";
    // An unknown station or MFA gives "ok 0 pages", the same as a change to an MFA that does not
    // report.
    const ResponsePages pages = stations_->SetValue(as, uint8_t(mfa), value);
    Post(pages);
    return "ok " + std::to_string(pages.size()) + " pages";
  }
  if (w[0] == "status") {
    long long status = 0;
    if (w.size() != 3 || !number(w[2], 0, 255, &status)) return "error: status STATION BYTE";
    const ResponsePages pages = stations_->ChangeStatus(as, uint8_t(status));
    Post(pages);
    return "ok " + std::to_string(pages.size()) + " pages";
  }
  if (w[0] == "dw") {
    long long mfa = 0, dw = 0;
    if (w.size() != 4 || !number(w[2], 0, 255, &mfa) ||
        !number(w[3], 0, (long long)kStationDws - 1, &dw))
      return "error: dw STATION MFA DW";
    const auto word = stations_->DataWord(as, uint8_t(mfa), uint8_t(dw));
    if (!word) return "error: no MFA " + w[2] + " at station " + w[1];
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", (*word)[0], (*word)[1], (*word)[2],
                  (*word)[3]);
    return std::string("ok ") + text;
  }
  if (w[0] == "enabled" && w.size() == 2) {
    std::string list = "ok";
    for (const uint8_t mfa : stations_->EnabledMfas(as)) list += " " + std::to_string(mfa);
    return list;
  }
  if ((w[0] == "fail" || w[0] == "return") && w.size() == 2) {
    stations_->SetFailed(as, w[0] == "fail");
    return "ok";
  }
  if (w[0] == "target") {
    long long pc = 0;
    if (w.size() != 3) return "error: target STATION PC|normal";
    if (w[2] == "normal") {
      stations_->SetAnswerTarget(as, std::nullopt);
    } else if (number(w[2], 0, 0x7FFF, &pc)) {
      stations_->SetAnswerTarget(as, uint16_t(pc));
    } else {
      return "error: target STATION PC|normal";
    }
    return "ok";
  }
  return "error: unknown command '" + w[0] + "'";
}

void StationRunner::ReadCommands(int fd, std::FILE* out) {
  reader_.Start(fd, out, [this](const std::string& line) { return Execute(line); });
}

void StationRunner::Run() {
  // Schedules run on the platform clock, so that a compressed clock speeds them up with the line.
  int64_t last = platform::NowMs();
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Wake when the next change is due, and at least every tick to see operator changes.
    const int64_t next = stations_->NextChangeInMs();
    const int64_t wait = next < 0 ? tick_.count() : std::min<int64_t>(tick_.count(), next);
    // At least 1 ms, so that a change already due does not make a zero wait. With a tick of 100,
    // next = 30 waits 30 ms and next = -1 waits 100.
    const int64_t deadline = platform::DeadlineAfterMs(std::max<int64_t>(wait, 1));
    while (!stop_ && platform::NowMs() < deadline)
      wake_.wait_until(lock, platform::NextWakeUp(deadline));
    if (stop_) break;
    const int64_t now = platform::NowMs();
    // Measured from the previous pass, so time spent on posting is counted in the next one.
    const int64_t elapsed = now - last;
    last = now;
    // Released while advancing and posting, so Stop() can set the flag without waiting for the
    // router.
    lock.unlock();
    Post(stations_->Advance(elapsed));
    lock.lock();
  }
}

}  // namespace sim::router291
