// Reads request telegrams from the PC out of the byte stream: four 0x55, function, first DW,
// page, then the delimiter-framed runs. A delimiter with bit 0x40 is followed by a DW index and
// four bytes, one with 0x80 by the next command page, one with 0xC0 ends the telegram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/router291/page_memory.h"

namespace sim::router291 {

inline constexpr uint8_t kWriteWords = 0xF0;
inline constexpr uint8_t kReadWords = 0xF4;
inline constexpr uint8_t kReadPage = 0xF7;

struct WordWrite {
  std::size_t dw = 0;
  Word value{};
};

struct Request {
  std::array<uint8_t, 4> header{};  // function, first DW, page lo, page hi
  uint8_t function = 0;
  uint8_t firstDw = 0;
  uint16_t page = 0;
  uint8_t count = 0;  // read data words
  std::vector<WordWrite> writes;
  std::optional<uint8_t> nextPage;  // after the content of a command page
};

class RequestParser {
 public:
  // Takes one byte; a request when it completed one.
  std::optional<Request> Feed(uint8_t byte);
  bool InTelegram() const { return state_ != State::kSync || preamble_ > 0; }
  // Drops a telegram that stopped half-way.
  void Abandon(const char* why);
  // Framing errors seen since the last call.
  std::vector<std::string> TakeErrors();

 private:
  enum class State { kSync, kHeader, kReadTail, kDelimiter, kData, kNextPage, kFinal };
  void Fail(const std::string& why);
  std::optional<Request> Delimiter(uint8_t byte);

  State state_ = State::kSync;
  int preamble_ = 0;
  Request request_;
  std::vector<uint8_t> run_;
  std::size_t runLength_ = 0;
  bool jump_ = false;
  std::size_t nextDw_ = 0;
  uint8_t expected_ = 1;
  std::vector<std::string> errors_;
};

}  // namespace sim::router291
