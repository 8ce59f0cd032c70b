// Stations attached to a running router: their command answers, and their value schedules run
// on a thread of their own that posts the spontaneous pages into the router.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/router291/command_reader.h"
#include "sim/router291/router291.h"
#include "sim/router291/station_set.h"

namespace sim::router291 {

class StationRunner {
 public:
  // tick: the longest wait between two looks at the schedules (platform clock).
  StationRunner(Router291& router, std::unique_ptr<StationSet> stations,
                std::chrono::milliseconds tick = std::chrono::milliseconds(100));
  ~StationRunner();
  StationRunner(const StationRunner&) = delete;
  StationRunner& operator=(const StationRunner&) = delete;

  // Loads the station files; nullptr with the reasons in errors when one does not read.
  static std::unique_ptr<StationRunner> FromFiles(Router291& router,
                                                  const std::vector<std::string>& files,
                                                  uint16_t pcNumber,
                                                  std::vector<std::string>& errors);

  StationSet& Stations() { return *stations_; }
  // Posts the pages of a change made through Stations().
  void Post(const ResponsePages& pages);

  // One operator command; the reply line ("ok …" or "error: …"):
  //   set STATION MFA VALUE    a new value, reported when the MFA sends spontaneously
  //   status STATION BYTE      a new status byte, reported with MFA 60 DW 2
  //   fail STATION             the station stops answering (attention 0x80)
  //   return STATION           it answers again
  //   target STATION PC|normal its answers go to another PC address
  //   advance MS               runs the value schedules on
  //   dw STATION MFA DW        shows a data word as its four bytes
  //   enabled STATION          lists the MFAs that report spontaneously
  std::string Execute(const std::string& line);
  // Reads command lines from fd on a thread of its own until end of input or Stop; replies go
  // to out, one line each.
  void ReadCommands(int fd, std::FILE* out);

  void Stop();

 private:
  void Run();

  Router291& router_;
  std::unique_ptr<StationSet> stations_;
  std::chrono::milliseconds tick_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
  CommandReader reader_;
};

}  // namespace sim::router291
