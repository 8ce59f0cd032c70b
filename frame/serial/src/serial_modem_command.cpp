/*
 * Sends a command to a modem, treating the escape sequence apart from all others. An ordinary
 * command is preceded by a flush and ended with CR; the escape gets a DTR drop before it and a
 * silence after it. Once a port is held, each way out puts the state's own read time-out back.
 */
#include "frame/serial_modem_command.h"

#include "platform/clock.h"

namespace frame {
namespace {

constexpr int32_t kCommandTimeout = 150;
constexpr int64_t kDtrDropMs = 1500;
constexpr int64_t kAfterEscapeMs = 1600;
constexpr int64_t kAfterFlushMs = 100;

}  // namespace

int SendModemCommand(ComState& state, std::string_view command) {
  PortPtr port = state.port.Get();
  if (!port) return 1;
  auto restore = [&] { SetReadTimeout(*port, state.timeout); };
  SetReadTimeout(*port, kCommandTimeout);
  const bool escape = command == "+++";
  if (escape) {
    port->SetDtr(false);
    platform::SleepMs(kDtrDropMs);
    port->SetDtr(true);
  } else {
    FlushInput(*port);
    platform::SleepMs(kAfterFlushMs);
  }
  if (WritePort(*port, reinterpret_cast<const uint8_t*>(command.data()), command.size()) !=
      kComOk) {
    restore();
    return 1;
  }
  state.Trace("TX", command);
  // "ATZ" is followed by a CR, "ATZ\r" is not. The empty test comes first because back() needs a
  // character.
  if (!escape && (command.empty() || command.back() != '\r')) {
    const uint8_t cr = '\r';
    if (WritePort(*port, &cr, 1) != kComOk) {
      restore();
      return 1;
    }
    state.Trace("TX", "CR");
  }
  if (escape) platform::SleepMs(kAfterEscapeMs);
  restore();
  return 0;
}

}  // namespace frame
