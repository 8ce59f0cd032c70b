// Operator command lines read from a descriptor on a thread of their own; each line's reply is
// written to out as one line.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace sim::router291 {

class CommandReader {
 public:
  using Handler = std::function<std::string(const std::string& line)>;

  CommandReader() = default;
  ~CommandReader();
  CommandReader(const CommandReader&) = delete;
  CommandReader& operator=(const CommandReader&) = delete;

  // Reads until end of input or Stop; false when already reading.
  bool Start(int fd, std::FILE* out, Handler handler);
  void Stop();

 private:
  void ReadLoop(int fd, std::FILE* out);

  Handler handler_;
  int stopPipe_[2] = {-1, -1};
  std::thread reader_;
};

}  // namespace sim::router291
