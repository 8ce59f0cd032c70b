// Answer bytes as a line may deliver them, framed whole and in pieces with silences between.
//
// Input: byte 0 the piece size (low nibble + 1) and, in its high nibble, after how many pieces
// the line falls silent once (0: never); byte 1 the buffer size (times 24, 0: the full receive
// buffer); then the bytes of the line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ey36/link/answer_framing.h"
#include "ey36/link/telegram_format.h"

namespace {

using ey36::AnswerFraming;
using State = AnswerFraming::State;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckSettledOrWaiting(const AnswerFraming& f, std::span<const uint8_t> buffer,
                           std::size_t offered) {
  Require(f.Received() <= offered);
  Require(f.Length() <= buffer.size());
  Require(f.Length() == 0 || (f.Length() - ey36::kAnswerHeaderLength) % ey36::kGroupLength == 0);
  Require((f.Wanted() == 0) == (f.state() != State::kNeedMore));
  Require(f.Wanted() <= ey36::kAnswerHeaderLength);
  if (f.state() == State::kComplete)
    Require((buffer[f.Length() - 1] & ey36::kDelimiterFlags) != 0);
  if (f.state() == State::kNeedMore && f.Length() > 0)
    Require((buffer[f.Length() - 1] & ey36::kDelimiterFlags) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = std::size_t(data[0] & 0x0F) + 1;
  const std::size_t silentAfter = data[0] >> 4;
  const std::size_t bufferSize = data[1] == 0 ? ey36::kReceiveBufferSize : std::size_t(data[1]) * 24;
  const std::span<const uint8_t> line(data + 2, size - 2);

  std::vector<uint8_t> whole(bufferSize);
  AnswerFraming once(whole);
  const std::size_t usedOnce = once.Feed(line);
  CheckSettledOrWaiting(once, whole, line.size());
  Require(usedOnce == once.Received());

  // The same bytes in pieces frame the same telegram, until the line falls silent.
  std::vector<uint8_t> pieces(bufferSize);
  AnswerFraming split(pieces);
  std::size_t offset = 0;
  for (std::size_t n = 1; offset < line.size(); ++n) {
    const auto part = line.subspan(offset, std::min(piece, line.size() - offset));
    offset += split.Feed(part);
    CheckSettledOrWaiting(split, pieces, line.size());
    if (split.state() != State::kNeedMore) break;
    if (n == silentAfter) {
      split.LineSilent();
      CheckSettledOrWaiting(split, pieces, line.size());
      break;
    }
  }
  if (silentAfter == 0 || split.state() != State::kCutShort) {
    if (!split.HeaderShort()) {
      Require(split.state() == once.state());
      Require(split.Length() == once.Length());
      Require(split.Received() == once.Received());
    }
  }
  once.LineSilent();
  CheckSettledOrWaiting(once, whole, line.size());
  return 0;
}
