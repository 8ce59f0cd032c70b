// One open serial port, whatever carries it: a termios device, a pseudo-terminal, the null device
// or a TCP connection to an RFC 2217 access server. Callers never see which.
//
// Every call is safe from any thread. Close() wakes the calls that wait on the port, waits until
// they have returned and makes every later call fail, so the host may close a port that a driver
// thread is reading.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class DtrControl { kOff, kOn, kHandshake };
enum class RtsControl { kOff, kOn, kHandshake, kToggle };

// Line settings in the Windows coding the hosts use.
inline constexpr uint8_t kOneStopBit = 0;
inline constexpr uint8_t kOneAndHalfStopBits = 1;
inline constexpr uint8_t kTwoStopBits = 2;
inline constexpr uint8_t kParityNone = 0;
inline constexpr uint8_t kParityOdd = 1;
inline constexpr uint8_t kParityEven = 2;
inline constexpr uint8_t kParityMark = 3;
inline constexpr uint8_t kParitySpace = 4;

struct LineSettings {
  uint32_t baud = 9600;
  uint8_t byteSize = 8;  // 5 to 8
  uint8_t stopBits = kOneStopBit;
  uint8_t parity = kParityNone;
  DtrControl dtr = DtrControl::kOn;
  RtsControl rts = RtsControl::kOn;
};

// True when the settings can be applied at all: 5 to 8 data bits, known codes, a baud rate.
bool IsValidLineSettings(const LineSettings& settings);

// The time one character takes on the line, its frame of start, data, parity and stop bits, in
// nanoseconds; 0 for settings that cannot be applied.
int64_t CharacterTimeNs(const LineSettings& settings);

struct ModemStatus {
  bool cts = false;
  bool dsr = false;
  bool ring = false;
  bool carrier = false;
};

enum class PortKind { kDevice, kPseudoTerminal, kNull, kRfc2217 };

// The read time-out used until a caller sets one.
inline constexpr uint32_t kDefaultReadTimeoutMs = 1000;

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  virtual PortKind Kind() const = 0;
  // A number that names the port in diagnostics.
  virtual int Handle() const = 0;

  // The read time-out in milliseconds: one Read waits at most this long. 0 waits until the asked
  // count has arrived. False when the port has no time-outs (null device) or is closed.
  virtual bool GetReadTimeout(uint32_t& ms) = 0;
  virtual bool SetReadTimeout(uint32_t ms) = 0;

  // Waits until count bytes have arrived or the read time-out has run out and returns the number
  // of bytes read (0 when none came), or -1 when the port failed, its peer is gone or it is closed.
  virtual long Read(uint8_t* buffer, std::size_t count) = 0;
  // Writes all bytes; returns the number written, or -1 on failure.
  virtual long Write(const uint8_t* bytes, std::size_t count) = 0;

  // Bytes waiting in the input queue; false when the port cannot tell.
  virtual bool InputQueued(std::size_t& count) = 0;
  // Discards waiting input, also on the far side of a network port.
  virtual bool PurgeInput() = 0;

  virtual bool SetDtr(bool on) = 0;
  virtual bool SetRts(bool on) = 0;
  // On failure errno tells why, for the drivers' messages that name the system error.
  virtual bool GetModemStatus(ModemStatus& status) = 0;

  // False when the port could not be closed cleanly; it is unusable afterwards all the same.
  virtual bool Close() = 0;
};

}  // namespace platform
