// The byte stream the telegram link talks through. The frame's serial port object fits it; tests
// use a pseudo-terminal or an in-memory peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ey36 {

class LinkPort {
 public:
  virtual ~LinkPort() = default;

  // Writes the bytes; returns how many were written.
  virtual std::size_t Write(std::span<const uint8_t> bytes) = 0;

  // Reads until the buffer is full or the port's read time-out runs out; returns the count read.
  virtual std::size_t Read(std::span<uint8_t> buffer) = 0;

  // Throws away whatever input is pending.
  virtual void DiscardInput() = 0;
};

}  // namespace ey36
