// The threads around a running Numotel 1 besides its line: the stations' value schedules, run
// on the platform clock, and operator command lines read from a descriptor.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sim/numotel/numotel1.h"

namespace sim::numotel {

class ScheduleRunner {
 public:
  explicit ScheduleRunner(Numotel1& numotel, int64_t tickMs = 100);
  ~ScheduleRunner();
  ScheduleRunner(const ScheduleRunner&) = delete;
  ScheduleRunner& operator=(const ScheduleRunner&) = delete;
  void Stop();

 private:
  void Run();
  Numotel1& numotel_;
  int64_t tickMs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

class CommandReader {
 public:
  using Handler = std::function<std::string(const std::string& line)>;
  CommandReader() = default;
  ~CommandReader();
  CommandReader(const CommandReader&) = delete;
  CommandReader& operator=(const CommandReader&) = delete;
  // Reads until end of input or Stop; each line's reply goes to out as one line.
  bool Start(int fd, std::FILE* out, Handler handler);
  void Stop();

 private:
  void ReadLoop(int fd, std::FILE* out);
  Handler handler_;
  int stopPipe_[2] = {-1, -1};
  std::thread reader_;
};

}  // namespace sim::numotel
