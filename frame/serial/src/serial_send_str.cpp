/*
 * Sends a byte string after clearing stale input and writes a readable form of it to the trace.
 * Each failure is reported with its own message number and the code that caused it.
 */
#include "frame/serial_send_str.h"

#include <algorithm>

namespace frame {
namespace {

constexpr int kFlushFailed = 262;
constexpr int kWriteFailed = 263;
constexpr std::size_t kMaxTraceText = 511;
constexpr char kAck = 6;

}  // namespace

std::string SendStrTraceText(const uint8_t* bytes, std::size_t count) {
  if (count == 2 && bytes[0] == '\n' && bytes[1] == '\r') return "LFCR";
  if (count == 1 && bytes[0] == 28) return "FS";
  // The copy is a C string: it ends at the first NUL.
  std::string copy(reinterpret_cast<const char*>(bytes), std::min(count, kMaxTraceText));
  // find gives npos when there is no NUL, and min then keeps the whole length.
  copy.resize(std::min(copy.size(), copy.find('\0')));
  // The bytes 'A', 6, 'F' become "AACKF", since a raw ACK would be unreadable in the trace.
  if (copy.size() > 1 && copy[copy.size() - 2] == kAck && copy.back() == 'F') {
    copy.resize(copy.size() - 2);
    copy += "ACKF";
  }
  return copy;
}

bool SendStr(ComState& state, const uint8_t* bytes, std::size_t count) {
  PortPtr port = state.port.Get();
  // No port counts as a failed flush with code 1, so the write below has a port.
  int rc = port ? FlushInput(*port) : 1;
  if (rc != 0) {
    state.reporter->Report(kFlushFailed, kClassInfo, state.driverNumber, rc);
    return false;
  }
  state.Trace("TX", SendStrTraceText(bytes, count));
  rc = WritePort(*port, bytes, count);
  if (rc != kComOk) {
    state.reporter->Report(kWriteFailed, kClassInfo, state.driverNumber, rc);
    return false;
  }
  return true;
}

}  // namespace frame
