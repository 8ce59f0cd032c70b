// Framing of an answer telegram as its bytes arrive: six header bytes (starter, copy of the
// request's bytes 4-7, first delimiter), then five-byte groups of four data bytes and a
// delimiter, until a delimiter with one of the flag bits 0xC0 ends the telegram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ey36 {

// A group may begin at most at this offset; one further on makes the answer too long.
inline constexpr std::size_t kMaxAnswerOffset = 2499;

class AnswerFraming {
 public:
  enum class State {
    kNeedMore,  // Wanted() bytes still to come
    kComplete,  // Length() bytes form the telegram
    kTooLong,   // past the offset bound, or the buffer would not hold the next group
    kCutShort,  // the line fell silent inside a group
  };

  // Frames into buffer; a buffer shorter than a status-only answer is too short from the start.
  explicit AnswerFraming(std::span<uint8_t> buffer);

  // Takes bytes as they arrive; returns how many it used (none once the state is settled).
  std::size_t Feed(std::span<const uint8_t> bytes);

  // The line fell silent before Wanted() bytes came. The missing header bytes count as zeros,
  // so that an old answer in the buffer is never taken up, and framing goes on; a missing part
  // of a group cuts the telegram short.
  void LineSilent();

  State state() const { return state_; }
  // Bytes still missing from the header or the current group; 0 once settled.
  std::size_t Wanted() const;
  // The header and the whole groups taken so far.
  std::size_t Length() const { return length_; }
  // Bytes that arrived, zeros put in for a silent header not counted.
  std::size_t Received() const { return received_; }
  bool InHeader() const { return inHeader_; }
  // The header did not arrive whole.
  bool HeaderShort() const { return headerShort_; }

 private:
  void PartWhole();
  void AfterDelimiter(uint8_t delimiter);

  std::span<uint8_t> buffer_;
  State state_ = State::kNeedMore;
  std::size_t filled_ = 0;
  std::size_t length_ = 0;
  std::size_t received_ = 0;
  bool inHeader_ = true;
  bool headerShort_ = false;
};

}  // namespace ey36
