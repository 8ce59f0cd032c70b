/*
 * Opens, closes, flushes, reads and writes serial ports over the platform layer and turns its
 * outcomes into ComResult codes. Time-outs cross this interface in hundredths of a second, while
 * the port itself takes milliseconds. SetReadTimeout hands back the old value so that FlushInput
 * can put it back after its own short one.
 */
#include "frame/serial_library.h"

#include <algorithm>
#include <cstring>

#include "platform/serial_open.h"

namespace frame {
namespace {

constexpr std::size_t kMaxSingleRead = 65535;
constexpr std::size_t kFlushBlock = 512;
constexpr int32_t kFlushTimeout = 5;

ComResult CodeOf(platform::OpenError error) {
  switch (error) {
    case platform::OpenError::kNone:
      return kComOk;
    case platform::OpenError::kCannotOpen:
      return kComOpenFailed;
    case platform::OpenError::kStateRead:
      return kComStateRead;
    case platform::OpenError::kStateSet:
      return kComStateSet;
  }
  return kComOpenFailed;
}

}  // namespace

// The result starts out as a failure from its default code, so a null or unresolvable name returns
// it untouched. The port is handed over only when the code is kComOk.
OpenPortResult OpenPort(const char* portName, const platform::LineSettings& settings,
                        const std::string& mapDirectory) {
  OpenPortResult result;
  if (!portName) return result;
  // strnlen bounds the name because a field filled to its last byte has no NUL.
  std::string name(portName, strnlen(portName, kPortNameSize));
  auto target = platform::ResolvePortName(name, mapDirectory);
  if (!target) return result;
  platform::OpenResult opened = platform::OpenSerialPort(*target, settings);
  result.code = CodeOf(opened.error);
  if (result.code == kComOk) result.port = std::move(opened.port);
  return result;
}

OpenPortResult OpenPort(const ComSettings& settings, const std::string& mapDirectory) {
  return OpenPort(settings.portName, LineSettingsOf(settings), mapDirectory);
}

ComResult ClosePort(platform::SerialPort& port) { return port.Close() ? kComOk : kComIoFailed; }

// Returns the previous time-out in hundredths: 1500 ms comes back as 150. A failure also returns
// 0, so callers can't tell it from a previous time-out under 10 ms. Zero or negative input sets 0,
// and the 64-bit product keeps large values from overflowing.
int32_t SetReadTimeout(platform::SerialPort& port, int32_t hundredths) {
  uint32_t previous = 0;
  if (!port.GetReadTimeout(previous)) return 0;
  const uint32_t wanted =
      hundredths > 0
          ? static_cast<uint32_t>(std::min<int64_t>(int64_t{hundredths} * 10, UINT32_MAX))
          : 0;
  if (previous != wanted && !port.SetReadTimeout(wanted)) return 0;
  return static_cast<int32_t>(previous / 10);
}

// Reads and drops input until a block comes back less than full, which means the queue ran dry
// within 50 ms. Returns 1 when the last read failed, else 0.
int FlushInput(platform::SerialPort& port) {
  std::size_t queued = 0;
  if (port.InputQueued(queued) && queued == 0) return 0;
  const int32_t previous = SetReadTimeout(port, kFlushTimeout);
  uint8_t block[kFlushBlock];
  long n;
  do {
    n = port.Read(block, sizeof block);
  } while (n == static_cast<long>(sizeof block));
  if (previous != 0) SetReadTimeout(port, previous);
  return n < 0 ? 1 : 0;
}

ComResult WritePort(platform::SerialPort& port, const uint8_t* bytes, std::size_t count,
                    std::size_t* written) {
  long n = port.Write(bytes, count);
  if (n < 0) return kComIoFailed;
  if (written) *written = static_cast<std::size_t>(n);
  return static_cast<std::size_t>(n) == count ? kComOk : kComShortWrite;
}

// Loops because one read may bring only part of the count. After a failure received still holds
// the bytes that did arrive.
ComResult ReadPort(platform::SerialPort& port, uint8_t* buffer, std::size_t count,
                   std::size_t* received) {
  if (received) *received = 0;
  std::size_t got = 0;
  while (got < count) {
    long n = port.Read(buffer + got, std::min(count - got, kMaxSingleRead));
    // Nothing within the time-out counts as a failure, as does a failed read.
    if (n <= 0) return kComIoFailed;
    got += static_cast<std::size_t>(n);
    if (received) *received = got;
  }
  return kComOk;
}

}  // namespace frame
