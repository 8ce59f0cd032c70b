// A serial port reached through an access server speaking Telnet with the COM port control option
// (RFC 2217). A reader thread takes the stream apart into data bytes, option negotiation and the
// server's notifications; calls wait on what it delivers.
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "backends.h"
#include "platform/clock.h"
#include "port_gate.h"

namespace platform {
namespace {

// Telnet command bytes. WILL, WONT, DO and DONT are the unbroken run 251 to 254, which the range
// test in Feed relies on.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kOptBinary = 0, kOptSga = 3, kOptComPort = 44;

// Client commands; the server answers each with the code plus 100.
constexpr uint8_t kSetBaud = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5,
                  kSetLineStateMask = 10, kSetModemStateMask = 11, kPurgeData = 12;
// An answer to kSetBaud (1) therefore arrives as 101. The modem state notification, 107, comes
// unasked and is handled apart from the answers.
constexpr uint8_t kServerOffset = 100;
constexpr uint8_t kNotifyModemStateReply = 107;

constexpr uint8_t kControlNoFlow = 1, kControlHardwareFlow = 3, kControlDtrOn = 8,
                  kControlDtrOff = 9, kControlRtsOn = 11, kControlRtsOff = 12;
constexpr uint8_t kPurgeReceive = 1;

constexpr uint8_t kModemCts = 0x10, kModemDsr = 0x20, kModemRing = 0x40, kModemCarrier = 0x80;

// Real-time bounds of the set-up exchanges; the server answers at once or not at all.
constexpr int kConnectMs = 3000;
constexpr int kNegotiateMs = 3000;
constexpr int kInitialModemStateMs = 500;

// Bounds what a server can make sub_ hold. Bytes beyond it are dropped while the block is still
// followed to its end; the longest answer used here is 6 bytes (option, code, four baud bytes).
constexpr std::size_t kMaxSubnegotiation = 64;

// The options this side agrees to perform when the server sends DO. For the server's own WILL,
// Negotiate accepts only binary and SGA, since the COM port option is offered from this side.
bool WantedOption(uint8_t option) {
  return option == kOptBinary || option == kOptSga || option == kOptComPort;
}

// On failure errno tells why.
int ConnectWithTimeout(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // getaddrinfo reports through its return value and not reliably through errno, so a fixed code
  // stands for every lookup failure.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) {
    errno = EHOSTUNREACH;
    return -1;
  }
  int fd = -1;
  // Kept apart from errno, which close and freeaddrinfo may overwrite. It ends up describing the
  // last connect that failed, or stays at ECONNREFUSED when no connect was tried.
  int why = ECONNREFUSED;
  // Addresses are tried in turn until one connects. The time limit applies to each, so two silent
  // addresses take about 6 seconds.
  for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) continue;
    bool ok = connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
    if (!ok) why = errno;
    if (!ok && errno == EINPROGRESS) {
      pollfd pfd{fd, POLLOUT, 0};
      int error = 0;
      socklen_t len = sizeof error;
      const int ready = poll(&pfd, 1, kConnectMs);
      // Writability only says that the non-blocking connect has finished; SO_ERROR tells whether
      // it succeeded.
      ok = ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
      why = ready == 0 ? ETIMEDOUT : error;
    }
    if (!ok) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  if (fd < 0) errno = why;
  if (fd >= 0) {
    // Without this, small writes could be held back until earlier data is acknowledged, which
    // would delay short serial exchanges.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

// Callers and the reader thread meet in the state under mutex_: the reader fills rx_, the answers
// and the modem lines, then signals changed_, and callers wait there or take what is present.
// Sending goes the other way through SendRaw, under its own sendMutex_. Start must succeed before
// the port is handed out. The object owns the descriptor and closes it in Close, once the reader
// has ended.
class Rfc2217Port final : public SerialPort {
 public:
  explicit Rfc2217Port(int fd) : fd_(fd) {
    // Started in the body, when every member is constructed, because the loop uses them at once.
    reader_ = std::thread([this] { ReaderLoop(); });
  }
  ~Rfc2217Port() override { Close(); }

  PortKind Kind() const override { return PortKind::kRfc2217; }
  int Handle() const override { return fd_; }

  // Runs the set-up in order: offer the options, wait for the COM port answer, send the line
  // settings, compare the echoed values, then ask for modem state. Its waits for answers add up to
  // at most 3000 + 3000 + 500 ms.
  OpenError Start(const LineSettings& s) {
    const uint8_t hello[] = {kIac,       kWill, kOptBinary, kIac,       kDo,
                             kOptBinary, kIac,  kWill,      kOptComPort};
    {
      std::lock_guard lock(mutex_);
      // Recorded before sending, so that the reader takes the server's DO or WILL as the answer to
      // this offer and does not reply to it again.
      sentWill_[kOptBinary] = sentWill_[kOptComPort] = sentDo_[kOptBinary] = true;
    }
    if (!SendRaw(hello, sizeof hello)) return OpenError::kCannotOpen;
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, std::chrono::milliseconds(kNegotiateMs),
                        [this] { return comPortAnswered_ || peerGone_; });
      // A time-out lands here too, as comPortAccepted_ is then still false. Without the option
      // there is no way to set the line.
      if (!comPortAccepted_ || peerGone_) return OpenError::kCannotOpen;
    }
    if (!IsValidLineSettings(s)) return OpenError::kStateSet;

    // The rate travels as four bytes, high byte first: 9600 is 0x00002580, sent as 00 00 25 80.
    const uint32_t baud = htonl(s.baud);
    // RFC 2217 counts parity from 1, as 0 there asks for the current value. Even parity, 2 here,
    // is sent as 3.
    const uint8_t parity = static_cast<uint8_t>(s.parity + 1);
    // The stop bit codes differ in order as well: 1 is one, 2 is two and 3 is one and a half, so
    // kOneAndHalfStopBits (1) becomes 3.
    const uint8_t stop = s.stopBits == kOneStopBit ? 1 : s.stopBits == kTwoStopBits ? 2 : 3;
    // Indexed by command code minus 1. Slot 0 is a filler, because the baud rate does not fit a
    // byte and is compared with s.baud instead.
    const std::array<uint8_t, 4> expected = {0, s.byteSize, parity, stop};
    {
      std::lock_guard lock(mutex_);
      // Must come before the first command, so that only answers arriving from now on count.
      acked_.fill(false);
    }
    bool sent =
        SendCommand(kSetBaud, reinterpret_cast<const uint8_t*>(&baud), 4) &&
        SendCommand(kSetDataSize, &s.byteSize, 1) && SendCommand(kSetParity, &parity, 1) &&
        SendCommand(kSetStopSize, &stop, 1) &&
        SendControl(s.rts == RtsControl::kHandshake ? kControlHardwareFlow : kControlNoFlow) &&
        SendControl(s.dtr != DtrControl::kOff ? kControlDtrOn : kControlDtrOff) &&
        SendControl(s.rts != RtsControl::kOff ? kControlRtsOn : kControlRtsOff);
    if (!sent) return OpenError::kStateSet;
    std::unique_lock lock(mutex_);
    // Waits for codes 1 to 4 only. Answers to the control commands (flow, DTR, RTS) are recorded
    // but not checked.
    changed_.wait_for(lock, std::chrono::milliseconds(kNegotiateMs), [this] {
      return peerGone_ || std::all_of(acked_.begin() + kSetBaud, acked_.begin() + kSetStopSize + 1,
                                      [](bool a) { return a; });
    });
    if (peerGone_) return OpenError::kStateSet;
    for (uint8_t code = kSetBaud; code <= kSetStopSize; ++code) {
      if (!acked_[code]) return OpenError::kStateSet;
      uint32_t want = code == kSetBaud ? s.baud : expected[code - 1];
      // A server answers with the value now in force, so a different one means that it did not
      // take the setting.
      if (ackValue_[code] != want) return OpenError::kStateSet;
    }
    // Sending can wait for socket room, and the reader needs mutex_ to make progress, so the lock
    // is not held across it.
    lock.unlock();

    const uint8_t allModem = 0xFF, noLineState = 0;
    if (!SendCommand(kSetLineStateMask, &noLineState, 1) ||
        !SendCommand(kSetModemStateMask, &allModem, 1))
      return OpenError::kStateSet;
    // Servers report the lines once the mask is set; until they do, all read as off.
    lock.lock();
    // The result is not looked at: a server that stays silent delays the opening by 500 ms but
    // does not fail it.
    changed_.wait_for(lock, std::chrono::milliseconds(kInitialModemStateMs),
                      [this] { return modemKnown_ || peerGone_; });
    return OpenError::kNone;
  }

  bool GetReadTimeout(uint32_t& ms) override { return readTimeout_.Get(gate_, ms); }

  bool SetReadTimeout(uint32_t ms) override { return readTimeout_.Set(gate_, ms); }

  long Read(uint8_t* buffer, std::size_t count) override {
    GateScope scope(gate_);
    if (!scope) return -1;
    const uint32_t timeoutMs = readTimeout_.Load();
    std::unique_lock lock(mutex_);
    // Becomes true early when the peer goes or the port closes, as the missing bytes would then
    // never come.
    auto ready = [&] { return rx_.size() >= count || peerGone_ || closing_; };
    if (timeoutMs == 0)
      changed_.wait(lock, ready);
    else
      changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (closing_) return -1;
    std::size_t n = std::min(count, rx_.size());
    // Bytes received before the peer went are delivered first. With 3 queued and 10 asked for,
    // this call returns 3 and the next one -1. An empty queue with the peer still there gives 0,
    // the plain time-out.
    if (n == 0 && peerGone_) return -1;
    std::copy_n(rx_.begin(), n, buffer);
    rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<long>(n);
  }

  long Write(const uint8_t* bytes, std::size_t count) override {
    GateScope scope(gate_);
    if (!scope) return -1;
    bool binary;
    {
      std::lock_guard lock(mutex_);
      // The first send after the server closed still succeeds; the reader knows better.
      if (peerGone_) return -1;
      binary = usWill_[kOptBinary];
    }
    std::vector<uint8_t> out;
    out.reserve(count + 8);
    for (std::size_t i = 0; i < count; ++i) {
      out.push_back(bytes[i]);
      // 255 introduces a Telnet command, so a data byte of that value is doubled. Outside binary
      // mode 0D FF leaves as 0D 00 FF FF, in binary mode as 0D FF FF.
      if (bytes[i] == kIac) out.push_back(kIac);
      // Outside binary mode a bare carriage return travels as CR NUL.
      if (bytes[i] == '\r' && !binary) out.push_back(0);
    }
    // Returns the caller's count, not the escaped length, which can be larger.
    return SendRaw(out.data(), out.size()) ? static_cast<long>(count) : -1;
  }

  bool InputQueued(std::size_t& count) override {
    GateScope scope(gate_);
    if (!scope) return false;
    std::lock_guard lock(mutex_);
    // Matches Read: what is left after the peer has gone can still be counted and fetched, and
    // only then does the call fail.
    if (peerGone_ && rx_.empty()) return false;
    count = rx_.size();
    return true;
  }

  bool PurgeInput() override {
    GateScope scope(gate_);
    if (!scope) return false;
    {
      std::lock_guard lock(mutex_);
      // Clears the local queue; the command that follows asks the server to drop what it still
      // holds.
      rx_.clear();
    }
    return SendCommand(kPurgeData, &kPurgeReceive, 1);
  }

  bool SetDtr(bool on) override {
    GateScope scope(gate_);
    return scope && SendControl(on ? kControlDtrOn : kControlDtrOff);
  }

  bool SetRts(bool on) override {
    GateScope scope(gate_);
    return scope && SendControl(on ? kControlRtsOn : kControlRtsOff);
  }

  bool GetModemStatus(ModemStatus& status) override {
    GateScope scope(gate_);
    if (!scope) {
      errno = EBADF;
      return false;
    }
    std::lock_guard lock(mutex_);
    if (peerGone_) {
      errno = ENOTCONN;
      return false;
    }
    // 0x30, for example, means CTS and DSR on. The low four bits, which flag changes, are not
    // used.
    status.cts = modemState_ & kModemCts;
    status.dsr = modemState_ & kModemDsr;
    status.ring = modemState_ & kModemRing;
    status.carrier = modemState_ & kModemCarrier;
    return true;
  }

  bool Close() override {
    // Lets one caller through; a second Close, such as the destructor's after an explicit one,
    // returns false without touching the descriptor again.
    if (closed_.exchange(true)) return false;
    {
      std::lock_guard lock(mutex_);
      // Waits on changed_ cannot see the gate's eventfd, so they need a flag of their own. Setting
      // it under mutex_ keeps a reader from missing the notification between its test and its
      // sleep.
      closing_ = true;
    }
    changed_.notify_all();
    // Wakes the polls in SendRaw and ReaderLoop and waits for the calls inside. The reader is not
    // counted by the gate, so it is joined separately, and the descriptor is closed last, when
    // nobody uses it.
    gate_.CloseAndDrain();
    if (reader_.joinable()) reader_.join();
    return ::close(fd_) == 0;
  }

 private:
  // Frames one COM port command. Data size 8 becomes 255 250 44 2 8 255 240; a 255 among the data
  // is doubled so that it cannot be taken for the end.
  bool SendCommand(uint8_t code, const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> out = {kIac, kSb, kOptComPort, code};
    for (std::size_t i = 0; i < size; ++i) {
      out.push_back(data[i]);
      if (data[i] == kIac) out.push_back(kIac);
    }
    out.push_back(kIac);
    out.push_back(kSe);
    return SendRaw(out.data(), out.size());
  }

  bool SendControl(uint8_t value) { return SendCommand(kSetControl, &value, 1); }

  bool SendRaw(const uint8_t* bytes, std::size_t size) {
    // Held for the whole buffer, so that the reader's replies and a caller's data never mix inside
    // an escape sequence.
    std::lock_guard lock(sendMutex_);
    std::size_t done = 0;
    while (done < size) {
      // May take only part of the bytes. MSG_NOSIGNAL turns a broken connection into an error
      // return instead of a SIGPIPE that could end the process.
      ssize_t n = send(fd_, bytes + done, size - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return false;
      // The socket is full. The wait has no time limit, and closing the port ends it through the
      // eventfd.
      pollfd fds[2] = {{fd_, POLLOUT, 0}, {gate_.WakeFd(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[1].revents) return false;
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[0].revents & POLLOUT))
        return false;
    }
    return true;
  }

  void ReaderLoop() {
    std::array<uint8_t, 4096> chunk;
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {gate_.WakeFd(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // Closing, not a lost peer, so peerGone_ is left alone; closing_ already releases the
      // waiting calls.
      if (fds[1].revents) return;
      ssize_t n = recv(fd_, chunk.data(), chunk.size(), 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      // Collected under mutex_ but sent after its release, so that a slow send does not hold up
      // callers that need the received state.
      std::vector<uint8_t> replies;
      {
        std::lock_guard lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) Feed(chunk[static_cast<std::size_t>(i)], replies);
      }
      changed_.notify_all();
      if (!replies.empty()) SendRaw(replies.data(), replies.size());
    }
    {
      std::lock_guard lock(mutex_);
      peerGone_ = true;
    }
    changed_.notify_all();
  }

  // Telnet receive state machine; runs under mutex_.
  void Feed(uint8_t b, std::vector<uint8_t>& replies) {
    // The state outlives each chunk, so a sequence split between two recv calls is still read
    // correctly.
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          // Undoes the CR NUL form: outside binary mode 0D 00 yields just 0D, while a NUL after
          // any other byte is data.
          if (!(b == 0 && lastWasCr_ && !themWill_[kOptBinary])) rx_.push_back(b);
          lastWasCr_ = b == '\r';
        }
        break;
      case State::kIac:
        if (b == kIac) {
          rx_.push_back(kIac);
          lastWasCr_ = false;
          state_ = State::kData;
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::kSub;
        } else {
          // Other commands have no option byte and are dropped whole.
          state_ = State::kData;
        }
        break;
      case State::kOption:
        Negotiate(verb_, b, replies);
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kIac)
          state_ = State::kSubIac;
        else if (sub_.size() < kMaxSubnegotiation)
          sub_.push_back(b);
        break;
      case State::kSubIac:
        if (b == kIac) {
          if (sub_.size() < kMaxSubnegotiation) sub_.push_back(kIac);
          state_ = State::kSub;
        } else {
          // Only IAC SE completes a block; any other byte after IAC discards it.
          if (b == kSe) Subnegotiation();
          state_ = State::kData;
        }
        break;
    }
  }

  void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& replies) {
    auto reply = [&](uint8_t v) { replies.insert(replies.end(), {kIac, v, option}); };
    switch (verb) {
      case kDo:
        if (WantedOption(option)) {
          // Replies only if WILL was not sent before. Answering a confirmation with another one
          // could keep both sides replying forever.
          if (!sentWill_[option]) reply(kWill);
          sentWill_[option] = usWill_[option] = true;
          if (option == kOptComPort) comPortAccepted_ = comPortAnswered_ = true;
        } else if (!refused_[option]) {
          refused_[option] = true;
          reply(kWont);
        }
        break;
      case kDont:
        usWill_[option] = false;
        if (option == kOptComPort) {
          comPortAccepted_ = false;
          comPortAnswered_ = true;
        }
        break;
      case kWill:
        if (option == kOptBinary || option == kOptSga) {
          if (!sentDo_[option]) reply(kDo);
          sentDo_[option] = themWill_[option] = true;
        } else if (!refused_[option]) {
          // Above all no server echo: it would come back as input.
          refused_[option] = true;
          reply(kDont);
        }
        break;
      case kWont:
        themWill_[option] = false;
        break;
      default:
        break;
    }
  }

  void Subnegotiation() {
    // Codes up to 100 are not server answers, and turning them away keeps the subtraction below
    // from wrapping.
    if (sub_.size() < 2 || sub_[0] != kOptComPort || sub_[1] <= kServerOffset) return;
    const uint8_t code = static_cast<uint8_t>(sub_[1] - kServerOffset);
    const std::size_t size = sub_.size() - 2;
    const uint8_t* data = sub_.data() + 2;
    if (sub_[1] == kNotifyModemStateReply) {
      if (size >= 1) {
        modemState_ = data[0];
        modemKnown_ = true;
      }
      return;
    }
    // The tables hold codes 0 to 12, so an answer of 113 or above is ignored.
    if (code >= acked_.size()) return;
    if (code == kSetBaud) {
      // A short answer leaves the code unacknowledged, which Start treats like no answer.
      if (size < 4) return;
      ackValue_[code] = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) |
                        (uint32_t{data[2]} << 8) | data[3];
    } else {
      if (size < 1) return;
      ackValue_[code] = data[0];
    }
    acked_[code] = true;
  }

  enum class State { kData, kIac, kOption, kSub, kSubIac };

  const int fd_;
  PortGate gate_;
  std::atomic<bool> closed_{false};
  GatedReadTimeout readTimeout_;
  std::mutex sendMutex_;

  // Guards the members from here to sub_, including the parser state that Feed uses.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<uint8_t> rx_;
  bool peerGone_ = false;
  bool closing_ = false;
  bool comPortAnswered_ = false;
  bool comPortAccepted_ = false;
  bool modemKnown_ = false;
  uint8_t modemState_ = 0;
  std::array<bool, 13> acked_{};
  std::array<uint32_t, 13> ackValue_{};
  // Indexed by option byte, hence 256 entries. The sent pair records what was announced, usWill_
  // and themWill_ what is in force, and refused_ what was turned down, so that each refusal is
  // sent once.
  std::array<bool, 256> sentWill_{}, sentDo_{}, usWill_{}, themWill_{}, refused_{};
  State state_ = State::kData;
  uint8_t verb_ = 0;
  bool lastWasCr_ = false;
  std::vector<uint8_t> sub_;

  std::thread reader_;
};

}  // namespace

OpenResult OpenRfc2217Port(const std::string& host, uint16_t tcpPort,
                           const LineSettings& settings) {
  OpenResult result;
  int fd = ConnectWithTimeout(host, tcpPort);
  if (fd < 0) {
    result.sysError = errno;
    return result;
  }
  auto port = std::make_unique<Rfc2217Port>(fd);
  result.error = port->Start(settings);
  // The exchange failed without a system error of its own, so a protocol error stands in. The port
  // is then not handed over, and its destructor closes the connection.
  if (result.error != OpenError::kNone) result.sysError = EPROTO;
  if (result.error == OpenError::kNone) result.port = std::move(port);
  return result;
}

}  // namespace platform
