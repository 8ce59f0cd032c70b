// The port backends behind OpenSerialPort.
#pragma once

#include <cstdint>
#include <string>

#include "platform/serial_open.h"

namespace platform {

OpenResult OpenTermiosPort(const std::string& path, const LineSettings& settings);
OpenResult OpenNullPort();
OpenResult OpenRfc2217Port(const std::string& host, uint16_t tcpPort, const LineSettings& settings);

// One open of a target, without reopening.
OpenResult OpenBackend(const PortTarget& target, const LineSettings& settings);
std::unique_ptr<SerialPort> MakeReopeningPort(const PortTarget& target, const LineSettings& settings,
                                              std::unique_ptr<SerialPort> first,
                                              const ReopenPolicy& policy);

// Sets a baud rate that has no termios speed constant.
bool SetCustomBaud(int fd, uint32_t baud);

}  // namespace platform
