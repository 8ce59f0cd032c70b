/*
 * Runs a one-client Telnet serial server on its own thread, which polls a wake eventfd, the
 * listening socket and the client socket. Received bytes pass one by one through a state machine
 * that queues data for the device, collects answers to send and records events. The device side
 * calls in from other threads: mutex_ guards the session state and the input queue, sendMutex_
 * guards sending and the client descriptor. Code that holds both takes sendMutex_ first. Only the
 * server's thread opens or closes a session, and observers run on it with neither mutex held.
 */
#include "sim/rfc2217_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

namespace sim {
namespace {

// Telnet commands and the options this server knows.
constexpr uint8_t IAC = 255;
constexpr uint8_t DONT = 254;
constexpr uint8_t DO = 253;
constexpr uint8_t WONT = 252;
constexpr uint8_t WILL = 251;
constexpr uint8_t SB = 250;
constexpr uint8_t SE = 240;
constexpr uint8_t TRANSMIT_BINARY = 0;
constexpr uint8_t SUPPRESS_GO_AHEAD = 3;
constexpr uint8_t COM_PORT_OPTION = 44;

// Client to server command codes; the server's answers add 100.
enum : uint8_t {
  SIGNATURE = 0,
  SET_BAUDRATE = 1,
  SET_DATASIZE = 2,
  SET_PARITY = 3,
  SET_STOPSIZE = 4,
  SET_CONTROL = 5,
  NOTIFY_LINESTATE = 6,
  NOTIFY_MODEMSTATE = 7,
  FLOWCONTROL_SUSPEND = 8,
  FLOWCONTROL_RESUME = 9,
  SET_LINESTATE_MASK = 10,
  SET_MODEMSTATE_MASK = 11,
  PURGE_DATA = 12,
};
constexpr uint8_t kAnswer = 100;

// The upper four bits give the level of each line. Each lower bit is the line bit above it shifted
// right by four and reports a change, but for RI only the change from on to off.
constexpr uint8_t MODEM_DCD = 0x80, MODEM_RI = 0x40, MODEM_DSR = 0x20, MODEM_CTS = 0x10,
                  DELTA_DCD = 0x08, TRAILING_RI = 0x04, DELTA_DSR = 0x02, DELTA_CTS = 0x01;

constexpr std::size_t kMaxSub = 256;
constexpr char kSignature[] = "qib rfc2217 simulator";

// Packs the levels without change bits, so two results can be compared with XOR: CTS and DSR on
// give 0x10 | 0x20 = 0x30.
uint8_t LineBits(const Rfc2217ModemLines& l) {
  return static_cast<uint8_t>((l.dcd ? MODEM_DCD : 0) | (l.ri ? MODEM_RI : 0) |
                              (l.dsr ? MODEM_DSR : 0) | (l.cts ? MODEM_CTS : 0));
}

}  // namespace

// answered_ has one slot for each possible option byte, so an option number can index it without a
// range check.
Rfc2217Server::Rfc2217Server(Rfc2217ServerOptions options)
    : options_(options), answered_(256, false) {}

Rfc2217Server::~Rfc2217Server() { Stop(); }

// Returns false while the thread is running or when the socket can't be set up. After Stop it can
// be called again.
bool Rfc2217Server::Start(uint16_t port) {
  if (thread_.joinable()) return false;
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof addr;
  // getsockname writes the bound address back into addr. With port 0 this is how the port chosen
  // by the system gets into port_.
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 4) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  port_ = ntohs(addr.sin_port);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopping_ = false;
  // The thread starts last because Run uses both descriptors and stopping_ from its first pass.
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Does nothing when the thread isn't running, so the destructor can follow an explicit Stop. It
// must not be called from an observer: that runs on the server's thread, which can't join itself.
void Rfc2217Server::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  // Run ends an open session before it returns. The listening and wake descriptors are closed only
  // after the join because the loop polls them until then.
  thread_.join();
  close(listenFd_);
  close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
}

std::string Rfc2217Server::Url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

// Makes poll return. Callers set their flag under mutex_ first, so the loop finds it after waking.
// The eventfd is a counter, so several wakes before one read merge into a single pass.
void Rfc2217Server::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void Rfc2217Server::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {clientFd_, POLLIN, 0}};
    // Without a client only two entries are polled and the third keeps revents 0. A client
    // accepted in this pass is therefore first read in the next one, when fds has been rebuilt
    // with its descriptor.
    if (poll(fds, clientFd_ >= 0 ? 3 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) {
      uint64_t value;
      [[maybe_unused]] ssize_t n = read(wakeFd_, &value, sizeof value);
      bool drop;
      {
        std::lock_guard lock(mutex_);
        drop = std::exchange(dropRequested_, false);
      }
      if (drop) EndSession();
      // Start over, since stopping_ may be the reason for the wake and fds[2] may name a session
      // that has just ended.
      continue;
    }
    if (fds[1].revents) Accept();
    if (clientFd_ >= 0 && fds[2].revents) Receive();
  }
  EndSession();
}

void Rfc2217Server::Accept() {
  int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (clientFd_ >= 0) {
    // A serial line has one user.
    close(fd);
    std::lock_guard lock(mutex_);
    ++state_.refused;
    changed_.notify_all();
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    // clientFd_ changes only under sendMutex_, because Write and SetModemLines test and use it
    // from other threads. The server's thread is its only writer and may read it without the lock.
    std::lock_guard send(sendMutex_);
    clientFd_ = fd;
  }
  Rfc2217Event event{Rfc2217Event::Kind::kConnected, 0};
  std::function<void(const Rfc2217Event&)> observer;
  {
    std::lock_guard lock(mutex_);
    // The counters and the event log run on across sessions. Everything else in state_ returns to
    // its defaults, so a mask or baud rate set by the previous client doesn't carry over.
    const int connections = state_.connections + 1;
    const int refused = state_.refused;
    const int errors = state_.protocolErrors;
    auto events = std::move(state_.events);
    state_ = Rfc2217State{};
    state_.connected = true;
    state_.connections = connections;
    state_.refused = refused;
    state_.protocolErrors = errors;
    state_.events = std::move(events);
    state_.events.push_back(event);
    input_.clear();
    serverBinary_ = false;
    std::fill(answered_.begin(), answered_.end(), false);
    parse_ = Parse::kData;
    afterCr_ = false;
    // The device's current lines become the baseline, so changes made between sessions don't show
    // up as deltas in the first notification.
    lastSentModem_ = LineBits(lines_);
    // Clients that wait for the server to propose binary mode (as many do) get the offer; the
    // client's own offers then count as answers.
    binaryWillSent_ = binaryDoSent_ = options_.acceptBinary;
    observer = observer_;
    changed_.notify_all();
  }
  if (options_.acceptBinary) {
    const uint8_t offer[] = {IAC, WILL, TRANSMIT_BINARY, IAC, DO, TRANSMIT_BINARY};
    std::lock_guard send(sendMutex_);
    SendLocked(offer, sizeof offer);
  }
  if (observer) observer(event);
}

// Safe to call with no session open: it returns before recording an event. Closing under
// sendMutex_ keeps a sender on another thread from using a descriptor that is already closed.
// input_ stays, so the device can still read what arrived until the next client is accepted.
void Rfc2217Server::EndSession() {
  {
    std::lock_guard send(sendMutex_);
    if (clientFd_ < 0) return;
    close(clientFd_);
    clientFd_ = -1;
  }
  Rfc2217Event event{Rfc2217Event::Kind::kDisconnected, 0};
  std::function<void(const Rfc2217Event&)> observer;
  {
    std::lock_guard lock(mutex_);
    state_.connected = false;
    state_.comPortEnabled = false;
    // The device's port closes with the session.
    state_.dtr = state_.rts = false;
    state_.events.push_back(event);
    observer = observer_;
    changed_.notify_all();
  }
  if (observer) observer(event);
}

void Rfc2217Server::Receive() {
  std::array<uint8_t, 4096> chunk;
  ssize_t n = recv(clientFd_, chunk.data(), chunk.size(), 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // 0 means the client closed its side; other errors end the session too.
  if (n <= 0) {
    EndSession();
    return;
  }
  std::vector<uint8_t> out;
  std::vector<Rfc2217Event> events;
  std::function<void(const Rfc2217Event&)> observer;
  {
    // Answers leave before any later notification, so a client never ends on a stale state.
    std::lock_guard send(sendMutex_);
    {
      std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) Feed(chunk[static_cast<std::size_t>(i)], out, events);
      state_.events.insert(state_.events.end(), events.begin(), events.end());
      observer = observer_;
      changed_.notify_all();
    }
    if (!out.empty()) SendLocked(out.data(), out.size());
  }
  // The observer is a copy and is called after both locks are released, so it may call State,
  // Write or SetModemLines without deadlock.
  if (observer)
    for (const auto& e : events) observer(e);
}

// Takes one byte and keeps its position in parse_, so a sequence split over two recv calls
// continues where it stopped. The caller holds mutex_. Answers and events are only appended here;
// Receive sends and publishes them.
void Rfc2217Server::Feed(uint8_t b, std::vector<uint8_t>& out, std::vector<Rfc2217Event>& events) {
  switch (parse_) {
    case Parse::kData:
      if (b == IAC) {
        parse_ = Parse::kIac;
        return;
      }
      // In NVT mode a carriage return is padded with NUL, which is not data.
      if (b == 0 && afterCr_ && !state_.clientBinary) {
        afterCr_ = false;
        return;
      }
      afterCr_ = b == '\r';
      input_.push_back(b);
      return;
    case Parse::kIac:
      parse_ = Parse::kData;
      // A doubled IAC stands for one data byte of 255. Telnet commands not named in this chain are
      // skipped without an error.
      if (b == IAC) {
        input_.push_back(IAC);
        afterCr_ = false;
      } else if (b == WILL || b == WONT || b == DO || b == DONT) {
        verb_ = b;
        parse_ = Parse::kOption;
      } else if (b == SB) {
        sub_.clear();
        parse_ = Parse::kSub;
      } else if (b == SE) {
        ++state_.protocolErrors;  // SE outside a subnegotiation
      }
      return;
    case Parse::kOption:
      parse_ = Parse::kData;
      Negotiate(verb_, b, out);
      return;
    case Parse::kSub:
      if (b == IAC) {
        parse_ = Parse::kSubIac;
      } else if (sub_.size() < kMaxSub) {
        sub_.push_back(b);
      } else {
        ++state_.protocolErrors;
      }
      return;
    case Parse::kSubIac:
      if (b == IAC) {
        sub_.push_back(IAC);
        parse_ = Parse::kSub;
      } else if (b == SE) {
        parse_ = Parse::kData;
        Command(out, events);
      } else {
        // An unescaped IAC inside a subnegotiation.
        ++state_.protocolErrors;
        // The collected bytes are dropped without running a command, and the byte after the stray
        // IAC is consumed with them. What follows is read as data again.
        parse_ = Parse::kData;
      }
      return;
  }
}

// Answers an option request only where it changes something or must be refused, which keeps both
// ends from answering each other forever. The caller holds mutex_.
void Rfc2217Server::Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& out) {
  auto send = [&](uint8_t v) { out.insert(out.end(), {IAC, v, option}); };
  switch (verb) {
    case WILL:  // the client offers to do something
      if (option == COM_PORT_OPTION && options_.acceptComPort) {
        if (!state_.comPortEnabled) {
          send(DO);
          state_.comPortEnabled = true;
          // Clients that never set a mask or poll learn the lines from this first notification.
          AppendModemState(out, true);
        }
      } else if (option == TRANSMIT_BINARY && options_.acceptBinary) {
        // Accept has normally sent DO already, so the client's WILL is its answer and gets no
        // reply. After a WONT cleared binaryDoSent_, a new WILL is a fresh offer and is answered
        // with DO.
        if (!state_.clientBinary && !binaryDoSent_) send(DO);
        state_.clientBinary = true;
      } else if (option == SUPPRESS_GO_AHEAD) {
        if (!answered_[option]) send(DO);
        answered_[option] = true;
      } else {
        send(DONT);
      }
      break;
    case WONT:
      if (option == COM_PORT_OPTION && state_.comPortEnabled) {
        state_.comPortEnabled = false;
        send(DONT);
      }
      if (option == TRANSMIT_BINARY) {
        state_.clientBinary = false;
        binaryDoSent_ = false;
      }
      break;
    case DO:  // the client asks us to do something
      if (option == TRANSMIT_BINARY && options_.acceptBinary) {
        if (!serverBinary_ && !binaryWillSent_) send(WILL);
        serverBinary_ = true;
      } else if (option == SUPPRESS_GO_AHEAD) {
        if (!answered_[option]) send(WILL);
        answered_[option] = true;
      } else {
        // The COM port option is the client's to offer, not ours.
        send(WONT);
      }
      break;
    case DONT:
      if (option == TRANSMIT_BINARY) {
        serverBinary_ = false;
        binaryWillSent_ = false;
      }
      break;
  }
}

// Frames one COM port answer and doubles each 255 in the payload, or the client would take it for
// a command. Baud 115200 (0x0001C200) in answer to code 1 becomes FF FA 2C 65 00 01 C2 00 FF F0.
void Rfc2217Server::AppendReply(std::vector<uint8_t>& out, uint8_t code, const uint8_t* data,
                                std::size_t size) {
  out.insert(out.end(), {IAC, SB, COM_PORT_OPTION, static_cast<uint8_t>(code + kAnswer)});
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(data[i]);
    if (data[i] == IAC) out.push_back(IAC);
  }
  out.insert(out.end(), {IAC, SE});
}

// Compares the lines with those of the previous call and adds the change bits. CTS going on from
// all off gives 0x10 | 0x01 = 0x11; RI going off gives 0x04. The caller holds mutex_.
void Rfc2217Server::AppendModemState(std::vector<uint8_t>& out, bool always) {
  const uint8_t now = LineBits(lines_);
  const uint8_t changed = now ^ lastSentModem_;
  uint8_t value = now;
  if (changed & MODEM_CTS) value |= DELTA_CTS;
  if (changed & MODEM_DSR) value |= DELTA_DSR;
  if (changed & MODEM_DCD) value |= DELTA_DCD;
  if ((changed & MODEM_RI) && !(now & MODEM_RI)) value |= TRAILING_RI;
  lastSentModem_ = now;
  const uint8_t masked = value & state_.modemStateMask;
  if (!state_.connected || !state_.comPortEnabled) return;
  // Unless always is set, only a changed line whose level bit is in the mask is reported: with
  // mask 0x80 a CTS change sends nothing.
  if (always || (changed & state_.modemStateMask)) AppendReply(out, NOTIFY_MODEMSTATE, &masked, 1);
}

// Runs one complete subnegotiation: sub_[0] is the option, sub_[1] the command code and the rest
// its payload. The caller holds mutex_.
void Rfc2217Server::Command(std::vector<uint8_t>& out, std::vector<Rfc2217Event>& events) {
  if (sub_.empty() || sub_[0] != COM_PORT_OPTION) return;  // other options are not ours
  if (!state_.comPortEnabled || sub_.size() < 2) {
    ++state_.protocolErrors;
    return;
  }
  const uint8_t code = sub_[1];
  const uint8_t* data = sub_.data() + 2;
  const std::size_t size = sub_.size() - 2;
  auto one = [&](uint8_t v) { AppendReply(out, code, &v, 1); };
  auto event = [&](Rfc2217Event::Kind kind, uint32_t value) { events.push_back({kind, value}); };
  auto& line = state_.line;
  // An empty notify request is a client's poll for the current state.
  const bool poll = (code == NOTIFY_MODEMSTATE || code == NOTIFY_LINESTATE) && size == 0;
  // Past this check the commands with a one-byte payload can read data[0]. The signature and the
  // baud rate check their own sizes, and a poll has no payload to read.
  if (code != SIGNATURE && code != SET_BAUDRATE && size != 1 && !poll) {
    ++state_.protocolErrors;
    return;
  }
  switch (code) {
    case SIGNATURE:
      if (size == 0)
        AppendReply(out, code, reinterpret_cast<const uint8_t*>(kSignature), sizeof kSignature - 1);
      break;
    case SET_BAUDRATE: {
      if (size != 4) {
        ++state_.protocolErrors;
        return;
      }
      // The rate comes with the high byte first: 00 00 25 80 is 9600. Rate 0 only asks, so nothing
      // is stored and the answer carries the current rate, which is 0 if none was set.
      uint32_t baud = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) |
                      (uint32_t{data[2]} << 8) | data[3];
      if (baud != 0) {
        line.baud = baud;
        event(Rfc2217Event::Kind::kBaud, baud);
      }
      const uint8_t reply[4] = {
          static_cast<uint8_t>(line.baud >> 24), static_cast<uint8_t>(line.baud >> 16),
          static_cast<uint8_t>(line.baud >> 8), static_cast<uint8_t>(line.baud)};
      AppendReply(out, code, reply, 4);
      break;
    }
    case SET_DATASIZE:
      // 0 asks for the current value. Any other value out of range counts as an error, yet the
      // answer still carries the setting in force, so the client can see that its request wasn't
      // taken. Parity and stop size work the same way.
      if (data[0] >= 5 && data[0] <= 8) {
        line.dataSize = data[0];
        event(Rfc2217Event::Kind::kDataSize, data[0]);
      } else if (data[0] != 0) {
        ++state_.protocolErrors;
      }
      one(line.dataSize);
      break;
    case SET_PARITY:
      if (data[0] >= 1 && data[0] <= 5) {
        line.parity = data[0];
        event(Rfc2217Event::Kind::kParity, data[0]);
      } else if (data[0] != 0) {
        ++state_.protocolErrors;
      }
      one(line.parity);
      break;
    case SET_STOPSIZE:
      if (data[0] >= 1 && data[0] <= 3) {
        line.stopSize = data[0];
        event(Rfc2217Event::Kind::kStopSize, data[0]);
      } else if (data[0] != 0) {
        ++state_.protocolErrors;
      }
      one(line.stopSize);
      break;
    case SET_CONTROL:
      switch (data[0]) {
        case 7:
          one(state_.dtr ? 8 : 9);
          break;
        case 8:
        case 9:
          // An event is recorded even when the client repeats the current level. RTS below behaves
          // alike.
          state_.dtr = data[0] == 8;
          event(Rfc2217Event::Kind::kDtr, state_.dtr);
          one(data[0]);
          break;
        case 10:
          one(state_.rts ? 11 : 12);
          break;
        case 11:
        case 12:
          state_.rts = data[0] == 11;
          event(Rfc2217Event::Kind::kRts, state_.rts);
          one(data[0]);
          break;
        case 0:
          // This answer and those for 4 and 13 are fixed. The values taken by the default branch
          // are recorded as events and echoed but not stored, so they don't alter these answers.
          one(1);
          break;
        case 4:
          one(6);
          break;
        case 13:
          one(14);
          break;
        default:
          if (data[0] > 19) {
            ++state_.protocolErrors;
            return;
          }
          event(Rfc2217Event::Kind::kFlowControl, data[0]);
          one(data[0]);
          break;
      }
      break;
    case FLOWCONTROL_SUSPEND:
    case FLOWCONTROL_RESUME:
      break;
    case SET_LINESTATE_MASK:
      // Acknowledged but not stored, as the line state reported below is constant.
      one(data[0]);
      break;
    case SET_MODEMSTATE_MASK:
      // Stored before the notification is built, so the client's first report after the change
      // already follows the new mask.
      state_.modemStateMask = data[0];
      one(data[0]);
      AppendModemState(out, true);
      break;
    case PURGE_DATA:
      if (data[0] < 1 || data[0] > 3) {
        ++state_.protocolErrors;
        return;
      }
      // 2 and 3 purge what the client sent and the device has not read yet; what the device
      // writes goes out at once, so the receive side holds nothing.
      if (data[0] != 1) input_.clear();
      event(Rfc2217Event::Kind::kPurge, data[0]);
      one(data[0]);
      break;
    case NOTIFY_MODEMSTATE:
      if (!poll) {
        ++state_.protocolErrors;
        return;
      }
      AppendModemState(out, true);
      break;
    case NOTIFY_LINESTATE: {
      if (!poll) {
        ++state_.protocolErrors;
        return;
      }
      // A simulated line has no overruns, parity or framing errors to report.
      one(0);
      break;
    }
    default:
      // Notifications flow from the server only; anything else is unknown.
      ++state_.protocolErrors;
      break;
  }
}

// The caller holds sendMutex_. It loops because send may take only part of the bytes, and
// MSG_NOSIGNAL turns a closed connection into an error instead of SIGPIPE. A failure leaves the
// session open for the server's thread to end; EndSession locks sendMutex_ itself and would
// deadlock here.
bool Rfc2217Server::SendLocked(const uint8_t* bytes, std::size_t size) {
  if (clientFd_ < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = send(clientFd_, bytes + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::vector<uint8_t> Rfc2217Server::Read(std::size_t max, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A time-out isn't an error: the queue is then empty and so is the result. A disconnect doesn't
  // cut the wait short.
  changed_.wait_for(lock, timeout, [this] { return !input_.empty(); });
  std::size_t n = std::min(max, input_.size());
  std::vector<uint8_t> bytes(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
  return bytes;
}

std::vector<uint8_t> Rfc2217Server::ReadExactly(std::size_t count,
                                                std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return input_.size() >= count; });
  // After a time-out the bytes that did arrive are returned and removed from the queue, so a retry
  // must ask only for the rest.
  std::size_t n = std::min(count, input_.size());
  std::vector<uint8_t> bytes(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
  return bytes;
}

// Escapes the device's bytes for Telnet: 41 0D FF goes out as 41 0D 00 FF FF, or as 41 0D FF FF
// once the client has agreed to binary from the server. Returns false when no client is connected
// or the send fails.
bool Rfc2217Server::Write(const uint8_t* bytes, std::size_t count) {
  bool binary;
  {
    std::lock_guard lock(mutex_);
    binary = serverBinary_;
  }
  std::vector<uint8_t> out;
  out.reserve(count + 8);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(bytes[i]);
    if (bytes[i] == IAC) out.push_back(IAC);
    if (bytes[i] == '\r' && !binary) out.push_back(0);
  }
  std::lock_guard send(sendMutex_);
  return SendLocked(out.data(), out.size());
}

void Rfc2217Server::SetModemLines(const Rfc2217ModemLines& lines) {
  std::vector<uint8_t> out;
  // Held from the comparison to the send, so notifications reach the client in the order in which
  // the lines changed. Without a session the lines are only stored, and the next one starts from
  // them.
  std::lock_guard send(sendMutex_);
  {
    std::lock_guard lock(mutex_);
    lines_ = lines;
    AppendModemState(out, false);
  }
  if (!out.empty()) SendLocked(out.data(), out.size());
}

Rfc2217State Rfc2217Server::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// The condition runs with mutex_ held, on each wake-up and at the time-out. It must use only the
// state it is given; calling State or Read from it would deadlock.
bool Rfc2217Server::WaitUntil(const std::function<bool(const Rfc2217State&)>& condition,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return condition(state_); });
}

// Events already being delivered may still reach the previous observer once, or several times for
// one received block, because the server's thread works with a copy.
void Rfc2217Server::SetObserver(std::function<void(const Rfc2217Event&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

// Only asks for the end of the session and returns at once. Wait for connected to turn false with
// WaitUntil before relying on it.
void Rfc2217Server::DropClient() {
  {
    std::lock_guard lock(mutex_);
    dropRequested_ = true;
  }
  Wake();
}

}  // namespace sim
