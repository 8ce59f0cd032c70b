// Serves a router on an RFC 2217 port on loopback: the PC connects with its network serial port.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/rfc2217_server.h"
#include "sim/router291/router291.h"

namespace sim::router291 {

struct Rfc2217RouterOptions {
  int baud = 0;  // output pacing, ten bits a byte; 0 sends at once
  int interByteTimeoutMs = 500;
};

class Rfc2217RouterServer {
 public:
  explicit Rfc2217RouterServer(Router291& router, Rfc2217RouterOptions options = {});
  ~Rfc2217RouterServer();
  Rfc2217RouterServer(const Rfc2217RouterServer&) = delete;
  Rfc2217RouterServer& operator=(const Rfc2217RouterServer&) = delete;

  // Listens on 127.0.0.1; port 0 takes a free one.
  bool Start(uint16_t port = 0);
  void Stop();
  std::string Url() const { return server_.Url(); }
  uint16_t Port() const { return server_.Port(); }

 private:
  void Run();
  bool WritePaced(const std::vector<uint8_t>& bytes);
  bool Stopping();

  Router291& router_;
  Rfc2217RouterOptions options_;
  sim::Rfc2217Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace sim::router291
