// A serial access server for tests and device simulators: it listens on a loopback TCP port, speaks
// Telnet with the COM port control option to one client at a time and hands the byte stream to the
// simulated device. The device side sets its modem lines and watches what the client asks for:
// line settings, DTR and RTS, purges. Every deviation of the client from the protocol is counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sim {

// Line settings as the protocol codes them: parity 1 none, 2 odd, 3 even, 4 mark, 5 space; stop
// size 1 one, 2 two, 3 one and a half. 0 means never set.
struct Rfc2217LineSettings {
  uint32_t baud = 0;
  uint8_t dataSize = 0;
  uint8_t parity = 0;
  uint8_t stopSize = 0;
  bool operator==(const Rfc2217LineSettings&) const = default;
};

struct Rfc2217ModemLines {
  bool cts = false;
  bool dsr = false;
  bool dcd = false;
  bool ri = false;
};

struct Rfc2217Event {
  enum class Kind {
    kConnected,
    kDisconnected,
    kDtr,
    kRts,
    kBaud,
    kDataSize,
    kParity,
    kStopSize,
    kPurge,
    kFlowControl
  };
  Kind kind;
  uint32_t value = 0;  // 1/0 for DTR and RTS, the setting, the purge or control code
  bool operator==(const Rfc2217Event&) const = default;
};

struct Rfc2217State {
  bool connected = false;
  bool comPortEnabled = false;  // the client offered the option and it was accepted
  bool clientBinary = false;
  bool dtr = false;
  bool rts = false;
  Rfc2217LineSettings line;
  uint8_t modemStateMask = 0xFF;  // all lines until the client sets its mask
  int connections = 0;     // accepted sessions
  int refused = 0;         // connections turned away while one was active
  int protocolErrors = 0;  // malformed or unexpected client sequences
  std::vector<Rfc2217Event> events;
};

// What the server agrees to; refusing lets tests see how a client copes with other servers.
struct Rfc2217ServerOptions {
  bool acceptBinary = true;   // else the stream stays NVT: CR travels as CR NUL
  bool acceptComPort = true;  // else the client's offer of the option is declined
};

class Rfc2217Server {
 public:
  explicit Rfc2217Server(Rfc2217ServerOptions options = {});
  ~Rfc2217Server();
  Rfc2217Server(const Rfc2217Server&) = delete;
  Rfc2217Server& operator=(const Rfc2217Server&) = delete;

  // Listens on 127.0.0.1; port 0 takes a free one.
  bool Start(uint16_t port = 0);
  void Stop();
  uint16_t Port() const { return port_; }
  // "rfc2217://127.0.0.1:<port>"
  std::string Url() const;

  // Device side. Read waits until at least one byte came from the client or the time-out ran out.
  std::vector<uint8_t> Read(std::size_t max, std::chrono::milliseconds timeout);
  // Waits until exactly count bytes came; returns fewer only when the time-out ran out.
  std::vector<uint8_t> ReadExactly(std::size_t count, std::chrono::milliseconds timeout);
  bool Write(const uint8_t* bytes, std::size_t count);
  bool Write(std::string_view text) {
    return Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  void SetModemLines(const Rfc2217ModemLines& lines);

  Rfc2217State State() const;
  bool WaitUntil(const std::function<bool(const Rfc2217State&)>& condition,
                 std::chrono::milliseconds timeout) const;
  // Called on the server's thread for every event, after the state changed.
  void SetObserver(std::function<void(const Rfc2217Event&)> observer);
  // Ends the current session as a vanished device server would.
  void DropClient();

 private:
  enum class Parse { kData, kIac, kOption, kSub, kSubIac };

  void Run();
  void Accept();
  void Receive();
  void EndSession();
  void Feed(uint8_t b, std::vector<uint8_t>& out, std::vector<Rfc2217Event>& events);
  void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& out);
  void Command(std::vector<uint8_t>& out, std::vector<Rfc2217Event>& events);
  void AppendReply(std::vector<uint8_t>& out, uint8_t code, const uint8_t* data, std::size_t size);
  void AppendModemState(std::vector<uint8_t>& out, bool always);
  bool SendLocked(const uint8_t* bytes, std::size_t size);
  void Wake();

  const Rfc2217ServerOptions options_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  bool stopping_ = false;  // guarded by mutex_

  // The session socket; guarded by sendMutex_ for sends and closing.
  std::mutex sendMutex_;
  int clientFd_ = -1;
  bool dropRequested_ = false;  // guarded by mutex_

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Rfc2217State state_;
  std::deque<uint8_t> input_;
  Rfc2217ModemLines lines_;
  uint8_t lastSentModem_ = 0;
  bool serverBinary_ = false;
  bool binaryWillSent_ = false;  // our offers, so that the client's answer is not answered again
  bool binaryDoSent_ = false;
  std::vector<bool> answered_;
  Parse parse_ = Parse::kData;
  uint8_t verb_ = 0;
  bool afterCr_ = false;
  std::vector<uint8_t> sub_;
  std::function<void(const Rfc2217Event&)> observer_;
};

}  // namespace sim
