// Serves a router on a pseudo-terminal: the PC opens the slave side like a serial port.
#pragma once

#include <string>
#include <thread>

#include "sim/line/pty_port.h"
#include "sim/router291/router291.h"

namespace sim::router291 {

struct PtyServerOptions {
  // The line's rate in both directions (characters of ten bits, or the speed the PC sets on the
  // terminal): a request takes effect when its last byte would have arrived, answers go out at
  // that rate. 0 takes requests and sends answers at once.
  int baud = 0;
  // A request that stops for this long (platform clock) is dropped, as the router would.
  int interByteTimeoutMs = 500;
};

class PtyServer {
 public:
  explicit PtyServer(Router291& router, PtyServerOptions options = {});
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Opens the pseudo-terminal and starts serving; false when the terminal cannot be had.
  bool Start();
  void Stop();
  // Path of the slave side, for the PC to open.
  const std::string& SlavePath() const { return port_.SlavePath(); }

 private:
  void Run();

  Router291& router_;
  PtyServerOptions options_;
  sim::line::PtyPort port_;
  std::thread thread_;
};

// Serves the router's requests arriving through a line until the port ends.
void ServeRouter(Router291& router, sim::line::Line& line, int interByteTimeoutMs);

}  // namespace sim::router291
