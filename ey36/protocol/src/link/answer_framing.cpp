/*
 * Assembles an answer in the caller's buffer from bytes that arrive in arbitrary pieces: first a
 * header, then groups, each part closed by a delimiter whose flags say whether the answer ends
 * there. Feed copies up to the end of the current part, and PartWhole then moves on to the next
 * part or to a final state.
 */
#include "ey36/link/answer_framing.h"

#include <algorithm>

#include "ey36/link/telegram_format.h"

namespace ey36 {

AnswerFraming::AnswerFraming(std::span<uint8_t> buffer) : buffer_(buffer) {
  if (buffer.size() < kAnswerHeaderLength + kGroupLength) state_ = State::kTooLong;
}

std::size_t AnswerFraming::Wanted() const {
  if (state_ != State::kNeedMore) return 0;
  return (inHeader_ ? kAnswerHeaderLength : length_ + kGroupLength) - filled_;
}

std::size_t AnswerFraming::Feed(std::span<const uint8_t> bytes) {
  std::size_t used = 0;
  while (used < bytes.size() && state_ == State::kNeedMore) {
    // Bounded by the current part, so bytes behind a complete answer stay with the caller, who
    // sees from the returned count how many were taken.
    const std::size_t n = std::min(Wanted(), bytes.size() - used);
    std::copy_n(bytes.begin() + std::ptrdiff_t(used), n, buffer_.begin() + std::ptrdiff_t(filled_));
    filled_ += n;
    used += n;
    received_ += n;
    if (Wanted() == 0) PartWhole();
  }
  return used;
}

void AnswerFraming::LineSilent() {
  if (state_ != State::kNeedMore) return;
  if (!inHeader_) {
    state_ = State::kCutShort;
    return;
  }
  headerShort_ = true;
  // The missing header bytes become 0, delimiter included, so its flags are clear and a group is
  // awaited next.
  std::fill(buffer_.begin() + std::ptrdiff_t(filled_),
            buffer_.begin() + std::ptrdiff_t(kAnswerHeaderLength), uint8_t(0));
  filled_ = kAnswerHeaderLength;
  PartWhole();
}

void AnswerFraming::PartWhole() {
  if (inHeader_) {
    inHeader_ = false;
    length_ = kAnswerHeaderLength;
    AfterDelimiter(buffer_[kAnswerHeaderLength - 1]);
    return;
  }
  // The group has arrived, but one that begins past the bound is not taken.
  if (length_ > kMaxAnswerOffset) {
    state_ = State::kTooLong;
    return;
  }
  length_ += kGroupLength;
  AfterDelimiter(buffer_[length_ - 1]);
}

// Room for the next group is checked before it is asked for, which keeps Feed inside the buffer.
void AnswerFraming::AfterDelimiter(uint8_t delimiter) {
  if ((delimiter & kDelimiterFlags) != 0) {
    state_ = State::kComplete;
  } else if (length_ + kGroupLength > buffer_.size()) {
    state_ = State::kTooLong;
  }
}

}  // namespace ey36
