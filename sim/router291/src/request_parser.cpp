/*
 * Builds requests from single bytes with a state machine whose state lasts between calls, so a
 * telegram may arrive in pieces. Feed returns a request on the byte that completes it. After the
 * preamble and the four header bytes a read has a short fixed tail, while a write alternates
 * delimiters and data until the last delimiter. Errors pile up until the owner takes them, and
 * after a failure the parser waits for a new preamble.
 */
#include "sim/router291/request_parser.h"

#include <cstdio>

namespace sim::router291 {
namespace {

std::string Hex(uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", unsigned(b));
  return text;
}

}  // namespace

// The rest of a failed telegram is read as if it came between requests, so its bytes can add
// further errors.
void RequestParser::Fail(const std::string& why) {
  errors_.push_back(why);
  state_ = State::kSync;
  preamble_ = 0;
}

void RequestParser::Abandon(const char* why) {
  if (InTelegram()) Fail(why);
}

std::vector<std::string> RequestParser::TakeErrors() {
  std::vector<std::string> errors;
  errors.swap(errors_);
  return errors;
}

// The low six bits must carry on the count and the top two say what follows: 00 the next word, 40
// a word with a new DW number before it, 80 the next page, C0 the end. One word and a next page
// are thus framed 01, word, 82, page, C3.
std::optional<Request> RequestParser::Delimiter(uint8_t byte) {
  if ((byte & 0x3F) != expected_) {
    Fail("delimiter " + Hex(byte) + " where count " + Hex(expected_) + " was due");
    return std::nullopt;
  }
  expected_ = uint8_t((expected_ + 1) & 0x3F);
  const uint8_t flags = byte & 0xC0;
  if (flags == 0xC0) {
    state_ = State::kSync;
    preamble_ = 0;
    return std::move(request_);
  }
  run_.clear();
  if (flags == 0x80) {
    state_ = State::kNextPage;
  } else {
    jump_ = flags == 0x40;
    runLength_ = jump_ ? 5 : 4;
    state_ = State::kData;
  }
  return std::nullopt;
}

std::optional<Request> RequestParser::Feed(uint8_t byte) {
  switch (state_) {
    case State::kSync:
      if (byte == 0x55) {
        ++preamble_;
        return std::nullopt;
      }
      // Four or more 55 bytes make a preamble. The first other byte after it is already the
      // function, so it is kept as the first header byte.
      if (preamble_ < 4) {
        if (preamble_ > 0)
          Fail("short preamble");
        else
          errors_.push_back("stray byte " + Hex(byte));
        preamble_ = 0;
        return std::nullopt;
      }
      request_ = Request{};
      run_.assign(1, byte);
      state_ = State::kHeader;
      return std::nullopt;
    case State::kHeader:
      run_.push_back(byte);
      if (run_.size() < 4) return std::nullopt;
      for (std::size_t i = 0; i < 4; ++i) request_.header[i] = run_[i];
      request_.function = run_[0];
      request_.firstDw = run_[1];
      // The low byte comes first: 02 01 is page 258.
      request_.page = uint16_t(run_[2] | run_[3] << 8);
      run_.clear();
      expected_ = 1;
      nextDw_ = request_.firstDw;
      if (request_.function == kReadWords || request_.function == kReadPage) {
        state_ = State::kReadTail;
      } else if (request_.function == kWriteWords) {
        state_ = State::kDelimiter;
      } else {
        Fail("unknown function " + Hex(request_.function));
      }
      return std::nullopt;
    // Read page has the single tail byte C1, the end bits with count 1. Read words has 01, the
    // number of words and C2.
    case State::kReadTail: {
      run_.push_back(byte);
      if (request_.function == kReadPage) {
        if (byte != 0xC1) {
          Fail("read page ends with " + Hex(byte));
          return std::nullopt;
        }
        state_ = State::kSync;
        preamble_ = 0;
        return std::move(request_);
      }
      if (run_.size() < 3) return std::nullopt;
      if (run_[0] != 0x01 || run_[2] != 0xC2) {
        Fail("read data words framed " + Hex(run_[0]) + " " + Hex(run_[2]));
        return std::nullopt;
      }
      request_.count = run_[1];
      state_ = State::kSync;
      preamble_ = 0;
      return std::move(request_);
    }
    case State::kDelimiter:
      return Delimiter(byte);
    case State::kData:
      run_.push_back(byte);
      if (run_.size() < runLength_) return std::nullopt;
      {
        const std::size_t at = jump_ ? 1 : 0;
        // A jump moves the position for the words after it as well: a write from DW 3 with one
        // plain word, a jump to 9 and another plain word fills DW 3, 9 and 10.
        if (jump_) nextDw_ = run_[0];
        request_.writes.push_back(
            {nextDw_, Word{run_[at], run_[at + 1], run_[at + 2], run_[at + 3]}});
        ++nextDw_;
      }
      state_ = State::kDelimiter;
      return std::nullopt;
    case State::kNextPage:
      request_.nextPage = byte;
      state_ = State::kFinal;
      return std::nullopt;
    case State::kFinal:
      // After the next page only the end may follow. Without this test Delimiter would accept a
      // data delimiter here and go on; it still checks the count.
      if ((byte & 0xC0) != 0xC0) {
        Fail("content end not followed by the last delimiter but " + Hex(byte));
        return std::nullopt;
      }
      return Delimiter(byte);
  }
  return std::nullopt;
}

}  // namespace sim::router291
