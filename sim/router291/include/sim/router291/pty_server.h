// Serves a router on a pseudo-terminal: the PC opens the slave side like a serial port.
#pragma once

#include <string>
#include <thread>

#include "sim/router291/router291.h"

namespace sim::router291 {

struct PtyServerOptions {
  // Output is paced at this rate (ten bits a byte); 0 sends at once.
  int baud = 0;
  // A request that stops for this long is dropped, as the router would.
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
  const std::string& SlavePath() const { return slavePath_; }

 private:
  void Run();
  bool WritePaced(const std::vector<uint8_t>& bytes);
  bool WaitStop(int ms);

  Router291& router_;
  PtyServerOptions options_;
  int master_ = -1;
  int slave_ = -1;
  int stopFd_ = -1;
  std::string slavePath_;
  std::thread thread_;
};

}  // namespace sim::router291
