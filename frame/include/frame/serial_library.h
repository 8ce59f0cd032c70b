// The frame's small serial library: open, close, read time-out, input flush, write and read over a
// port of any backend. Failures come back as codes; the library reports nothing itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "frame/serial_settings.h"
#include "platform/serial_port.h"

namespace frame {

// Result codes of the library; the numbers reach messages and must stay.
enum ComResult : int {
  kComOk = 0,
  kComOpenFailed = 1,  // cannot be opened, or its time-outs cannot be set
  kComShortWrite = 2,
  kComStateRead = 4,
  kComStateSet = 5,
  kComIoFailed = 7,  // a read or write failed, or a read returned no data
};

using PortPtr = std::shared_ptr<platform::SerialPort>;

struct OpenPortResult {
  ComResult code = kComOpenFailed;
  PortPtr port;  // set only for kComOk
};

// Opens a port by the host's name, resolved through the port map in mapDirectory, exclusively, with
// a read time-out of 1000 ms. "NUL" opens the null device without any configuration.
OpenPortResult OpenPort(const char* portName, const platform::LineSettings& settings,
                        const std::string& mapDirectory);
OpenPortResult OpenPort(const ComSettings& settings, const std::string& mapDirectory);

// 0, or kComIoFailed when closing fails.
ComResult ClosePort(platform::SerialPort& port);

// Sets the read time-out in hundredths of a second; returns the previous one, or 0 when the
// time-outs cannot be read or set. A value of 0 or below waits without limit.
int32_t SetReadTimeout(platform::SerialPort& port, int32_t hundredths);

// Throws away pending input: 0, or 1 when reading it failed.
int FlushInput(platform::SerialPort& port);

// kComOk, kComShortWrite or kComIoFailed.
ComResult WritePort(platform::SerialPort& port, const uint8_t* bytes, std::size_t count,
                    std::size_t* written = nullptr);

// Reads count bytes, each single read waiting at most the current read time-out: kComOk once all
// arrived, kComIoFailed on a failure or a read that returned nothing.
ComResult ReadPort(platform::SerialPort& port, uint8_t* buffer, std::size_t count,
                   std::size_t* received = nullptr);

}  // namespace frame
