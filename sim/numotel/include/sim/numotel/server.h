// Serves Numotel 1 on a pseudo-terminal or an RFC 2217 port, with the line between: a request
// takes effect when its last character would have arrived at the line's baud rate, and answers
// go out at that rate. Real time, as the PC's serial time-outs are.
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
#include "sim/rfc2217_server.h"

namespace sim::numotel {

struct LineOptions {
  int baud = 0;                // 0: no pacing
  int bitsPerCharacter = 10;   // start, data, parity and stop bits
  int interCharacterTimeoutMs = 1000;  // a request that stops this long is dropped
};

// Microseconds one character takes on the line; 0 without pacing.
int64_t CharacterTimeUs(const LineOptions& line);

// Where the bytes come from and go to.
class SerialEnd {
 public:
  virtual ~SerialEnd() = default;
  // Waits up to timeoutMs for bytes and appends them; false once the end is stopped.
  virtual bool Read(std::vector<uint8_t>& out, int timeoutMs) = 0;
  virtual bool Write(const uint8_t* bytes, std::size_t count) = 0;
  // Clear-to-send towards the PC; false where the end has no such line.
  virtual bool SetCts(bool on) = 0;
  virtual void Stop() = 0;
};

class PtyEnd : public SerialEnd {
 public:
  PtyEnd() = default;
  ~PtyEnd() override;
  bool Open();
  const std::string& SlavePath() const { return slavePath_; }
  bool Read(std::vector<uint8_t>& out, int timeoutMs) override;
  bool Write(const uint8_t* bytes, std::size_t count) override;
  bool SetCts(bool) override { return false; }  // a pseudo-terminal has no modem lines
  void Stop() override;

 private:
  int master_ = -1;
  int slave_ = -1;
  int stopFd_ = -1;
  std::string slavePath_;
};

class Rfc2217End : public SerialEnd {
 public:
  Rfc2217End() = default;
  ~Rfc2217End() override;
  // Listens on 127.0.0.1; port 0 takes a free one. CTS starts as given.
  bool Open(uint16_t port, bool cts);
  std::string Url() const { return server_.Url(); }
  sim::Rfc2217Server& Server() { return server_; }
  bool Read(std::vector<uint8_t>& out, int timeoutMs) override;
  bool Write(const uint8_t* bytes, std::size_t count) override;
  bool SetCts(bool on) override;
  void Stop() override;

 private:
  sim::Rfc2217Server server_;
  std::mutex mutex_;
  bool stop_ = false;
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
  using Clock = std::chrono::steady_clock;
  void Run();
  bool WaitUntil(Clock::time_point when);
  bool Send(const std::string& bytes, Clock::time_point start);

  Numotel1& numotel_;
  SerialEnd& end_;
  LineOptions line_;
  std::chrono::microseconds charTime_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace sim::numotel
