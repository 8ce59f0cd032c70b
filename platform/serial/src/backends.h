// The port backends behind OpenSerialPort.
#pragma once

#include <cstdint>
#include <string>

#include "platform/serial_open.h"

namespace platform {

OpenResult OpenTermiosPort(const std::string& path, const LineSettings& settings);
OpenResult OpenNullPort();
OpenResult OpenRfc2217Port(const std::string& host, uint16_t tcpPort, const LineSettings& settings);

// Sets a baud rate that has no termios speed constant.
bool SetCustomBaud(int fd, uint32_t baud);

}  // namespace platform
