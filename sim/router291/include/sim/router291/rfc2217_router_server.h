// Serves a router on an RFC 2217 port on loopback: the PC connects with its network serial port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "sim/line/rfc2217_port.h"
#include "sim/rfc2217_server.h"
#include "sim/router291/router291.h"

namespace sim::router291 {

struct Rfc2217RouterOptions {
  // The line's rate in both directions until the client sets its own; 0 takes requests and
  // sends answers at once.
  int baud = 0;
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
  Router291& router_;
  Rfc2217RouterOptions options_;
  sim::Rfc2217Server server_;
  std::unique_ptr<sim::line::Rfc2217Port> port_;
  std::thread thread_;
};

}  // namespace sim::router291
