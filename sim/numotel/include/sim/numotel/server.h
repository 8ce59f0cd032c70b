// Serves Numotel 1 on a pseudo-terminal or an RFC 2217 port, with the line between: a request
// takes effect when its last character would have arrived at the line's baud rate, and answers
// go out at that rate, on the shared line model.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/numotel/numotel1.h"
#include "sim/line/line.h"
#include "sim/line/pty_port.h"
#include "sim/line/rfc2217_port.h"
#include "sim/rfc2217_server.h"

namespace sim::numotel {

struct LineOptions {
  // Speed until the PC sets its own on the pseudo-terminal or over RFC 2217; 0: no pacing, the
  // PC's settings ignored.
  int baud = 19200;
  int bitsPerCharacter = 10;  // start, data, parity and stop bits: 10 for 8N1, 11 for 8E1
  int interCharacterTimeoutMs = 1000;  // a request that stops this long is dropped
};

// The line settings those options stand for.
sim::line::LineSettings LineSettingsOf(const LineOptions& line);

// Where the bytes come from and go to.
class SerialEnd {
 public:
  virtual ~SerialEnd() = default;
  virtual sim::line::LinePort& Port() = 0;
  // Clear-to-send towards the PC; false where the end has no such line.
  virtual bool SetCts(bool on) = 0;
  // Makes the port's reads end.
  virtual void Stop() = 0;
};

class PtyEnd : public SerialEnd {
 public:
  explicit PtyEnd(const LineOptions& line = {});
  bool Open() { return port_.Open(); }
  const std::string& SlavePath() const { return port_.SlavePath(); }
  sim::line::LinePort& Port() override { return port_; }
  bool SetCts(bool) override { return false; }  // a pseudo-terminal has no modem lines
  void Stop() override { port_.RequestStop(); }

 private:
  sim::line::PtyPort port_;
};

class Rfc2217End : public SerialEnd {
 public:
  explicit Rfc2217End(const LineOptions& line = {});
  ~Rfc2217End() override;
  // Listens on 127.0.0.1; port 0 takes a free one. CTS starts as given.
  bool Open(uint16_t port, bool cts);
  std::string Url() const { return server_.Url(); }
  sim::Rfc2217Server& Server() { return server_; }
  sim::line::LinePort& Port() override { return port_; }
  bool SetCts(bool on) override;
  void Stop() override { port_.RequestStop(); }

 private:
  sim::Rfc2217Server server_;
  sim::line::Rfc2217Port port_;
};

class NumotelServer {
 public:
  NumotelServer(Numotel1& numotel, SerialEnd& end, LineOptions line = {});
  ~NumotelServer();
  NumotelServer(const NumotelServer&) = delete;
  NumotelServer& operator=(const NumotelServer&) = delete;

  void Start();
  void Stop();

 private:
  void Run();
  bool Pause(int64_t ms);

  Numotel1& numotel_;
  SerialEnd& end_;
  LineOptions options_;
  sim::line::Line line_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace sim::numotel
