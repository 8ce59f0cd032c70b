/*
 * Checks how AnswerFraming cuts received bytes into one telegram: a 6-byte header, then groups of
 * four word bytes and a delimiter, ended by the first delimiter with 0x80 set. The parameterised
 * tests feed one table of telegrams whole, split in two and byte by byte, and expect the same
 * outcome, so the result may not depend on how the line delivers the bytes. The single tests cover
 * how many bytes are wanted next, silence on the line, and the size of the caller's buffer, into
 * which the telegram is written.
 */
#include "ey36/link/answer_framing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ey36/link/telegram_format.h"
#include "hex_text.h"

namespace {

using ey36::AnswerFraming;
using State = AnswerFraming::State;
using testing_support::Hex;
using testing_support::ToHex;

using Buffer = std::array<uint8_t, ey36::kReceiveBufferSize>;

// A page answer of the given count of groups after the header, the last one final.
std::vector<uint8_t> PageAnswer(std::size_t groups) {
  std::vector<uint8_t> bytes = Hex("00 F7 00 64 00 01");
  for (std::size_t g = 0; g < groups; ++g) {
    const auto word = std::array<uint8_t, 4>{uint8_t(g), 2, 3, 4};
    bytes.insert(bytes.end(), word.begin(), word.end());
    // The mask keeps 0x80 clear however many groups there are. Without it the group with g = 126
    // would get delimiter 0x80 and end the telegram early.
    bytes.push_back(g + 1 == groups ? 0xC0 : uint8_t((g + 2) & 0x3F));
  }
  return bytes;
}

// The last two fields differ when a group is received but not accepted: OneGroupTooMany takes 2506
// bytes while Length() stays at 2501.
struct FramingCase {
  const char* name;
  std::vector<uint8_t> bytes;
  State state;
  std::size_t length;  // Length() once settled
  std::size_t used;    // bytes taken of the input
};

class AnswerFramingTest : public testing::TestWithParam<FramingCase> {};

void ExpectSettled(const AnswerFraming& framing, const Buffer& buffer, const FramingCase& c,
                   const std::string& how) {
  EXPECT_EQ(framing.state(), c.state) << how;
  EXPECT_EQ(framing.Length(), c.length) << how;
  EXPECT_EQ(framing.Received(), c.used) << how;
  // Content is compared just for a complete telegram; Wanted() must then be 0, so that a reader
  // asking for that many bytes stops.
  if (c.state == State::kComplete) {
    EXPECT_EQ(ToHex(std::span(buffer).first(c.length)), ToHex(std::span(c.bytes).first(c.length)))
        << how;
    EXPECT_EQ(framing.Wanted(), 0u) << how;
  }
}

TEST_P(AnswerFramingTest, WholeAtOnce) {
  const FramingCase& c = GetParam();
  Buffer buffer{};
  AnswerFraming framing(buffer);
  EXPECT_EQ(framing.Feed(c.bytes), c.used);
  ExpectSettled(framing, buffer, c, "whole");
}

TEST_P(AnswerFramingTest, SplitAtEveryOffset) {
  const FramingCase& c = GetParam();
  const std::span<const uint8_t> all(c.bytes);
  for (std::size_t split = 0; split <= all.size(); ++split) {
    Buffer buffer{};
    AnswerFraming framing(buffer);
    const std::size_t first = framing.Feed(all.first(split));
    // Starts at what the first call took, not at the split, so bytes left over are offered again.
    // TrailingBytesLeft split at 12 takes 11 and then 0. The splits at 0 and at the full size also
    // cover an empty feed.
    const std::size_t second = framing.Feed(all.subspan(first));
    EXPECT_EQ(first + second, c.used) << "split at " << split;
    ExpectSettled(framing, buffer, c, "split at " + std::to_string(split));
  }
}

TEST_P(AnswerFramingTest, ByteByByte) {
  const FramingCase& c = GetParam();
  Buffer buffer{};
  AnswerFraming framing(buffer);
  std::size_t used = 0;
  // Once the telegram is complete, each later call takes 0 bytes, so the two trailing 55s add
  // nothing to the sum.
  for (uint8_t b : c.bytes) used += framing.Feed(std::span(&b, 1));
  EXPECT_EQ(used, c.used);
  ExpectSettled(framing, buffer, c, "byte by byte");
}

INSTANTIATE_TEST_SUITE_P(
    Telegrams, AnswerFramingTest,
    testing::Values(
        FramingCase{"StatusOnly", Hex("00 F4 00 40 00 01 2C 01 05 10 C2"), State::kComplete, 11,
                    11},
        FramingCase{"HeaderOnlyFinal", Hex("00 F0 00 40 00 C0"), State::kComplete, 6, 6},
        FramingCase{"ContentEndDelimiter", Hex("00 F4 00 40 00 01 2C 01 05 10 80"),
                    State::kComplete, 11, 11},
        // Bytes after the final delimiter belong to no telegram of this read.
        FramingCase{"TrailingBytesLeft", Hex("00 F4 00 40 00 01 2C 01 05 10 C2 55 55"),
                    State::kComplete, 11, 11},
        FramingCase{"ThreeGroups", PageAnswer(3), State::kComplete, 21, 21},
        // 499 groups end at 2501 bytes, the last one beginning at offset 2496.
        FramingCase{"LongestAnswer", PageAnswer(499), State::kComplete, 2501, 2501},
        // A group at offset 2501 arrives whole but is not taken.
        FramingCase{"OneGroupTooMany", PageAnswer(500), State::kTooLong, 2501, 2506},
        FramingCase{"NoFinalDelimiterYet", Hex("00 F7 00 64 00 01 01 02 03 04 02"),
                    State::kNeedMore, 11, 11}),
    [](const auto& info) { return info.param.name; });

TEST(AnswerFraming, WantsTheHeaderThenOneGroupAtATime) {
  Buffer buffer{};
  AnswerFraming framing(buffer);
  EXPECT_EQ(framing.Wanted(), 6u);
  EXPECT_TRUE(framing.InHeader());
  framing.Feed(Hex("00 F7 00"));
  EXPECT_EQ(framing.Wanted(), 3u);
  framing.Feed(Hex("64 00 01"));
  EXPECT_FALSE(framing.InHeader());
  EXPECT_EQ(framing.Wanted(), 5u);
  framing.Feed(Hex("01 02"));
  EXPECT_EQ(framing.Wanted(), 3u);
  // Length() counts whole units only: the two bytes of the open group lower Wanted() from 5 to 3
  // but do not show here.
  EXPECT_EQ(framing.Length(), 6u);
  framing.Feed(Hex("03 04 C0"));
  EXPECT_EQ(framing.state(), State::kComplete);
  EXPECT_EQ(framing.Wanted(), 0u);
}

TEST(AnswerFraming, SilentHeaderCountsAsZerosAndFramingGoesOn) {
  Buffer buffer;
  buffer.fill(0xC2);  // an old answer must not end the new one
  AnswerFraming framing(buffer);
  framing.Feed(Hex("00 F7 00"));
  framing.LineSilent();
  EXPECT_TRUE(framing.HeaderShort());
  EXPECT_EQ(framing.state(), State::kNeedMore);
  // The three missing bytes are written as zeros over the old 0xC2, whose 0x80 bit at offset 5
  // would otherwise end the telegram. Length() moves on to 6 while Received() stays at the 3 bytes
  // that really came.
  EXPECT_EQ(ToHex(std::span(buffer).first(6)), "00 F7 00 00 00 00");
  EXPECT_EQ(framing.Length(), 6u);
  EXPECT_EQ(framing.Received(), 3u);
  EXPECT_EQ(framing.Wanted(), 5u);
  framing.Feed(Hex("01 02 03 04 C0"));
  EXPECT_EQ(framing.state(), State::kComplete);
  EXPECT_EQ(framing.Length(), 11u);
}

TEST(AnswerFraming, SilenceInsideAGroupCutsTheTelegramShort) {
  Buffer buffer{};
  AnswerFraming framing(buffer);
  framing.Feed(Hex("00 F7 00 64 00 01 01 02 03 04 02 05 06"));
  framing.LineSilent();
  EXPECT_EQ(framing.state(), State::kCutShort);
  // Of the 13 bytes, 6 + 5 form whole units; the last two belong to an open group and do not
  // count.
  EXPECT_EQ(framing.Length(), 11u);
  EXPECT_EQ(framing.Received(), 13u);
  // These bytes would have completed the group, but kCutShort is final and takes nothing more.
  EXPECT_EQ(framing.Feed(Hex("07 08 C0")), 0u);
  EXPECT_EQ(framing.state(), State::kCutShort);
}

TEST(AnswerFraming, BufferBounds) {
  // Too small for a status-only answer: nothing is taken.
  std::array<uint8_t, 10> tiny{};
  AnswerFraming none(tiny);
  // Known before any Feed(): 10 bytes cannot hold a header of 6 and one group of 5.
  EXPECT_EQ(none.state(), State::kTooLong);
  EXPECT_EQ(none.Feed(Hex("00 F4 00 40 00 01 2C 01 05 10 C2")), 0u);
  EXPECT_EQ(none.Length(), 0u);

  // Room for two groups: a third is refused before it is read.
  std::array<uint8_t, 16> two{};
  AnswerFraming framing(two);
  // 6 + 2 × 5 fills the buffer exactly, and the delimiter at its end is 03, which is not final.
  // With two groups that same byte is C0, and the telegram is complete.
  EXPECT_EQ(framing.Feed(PageAnswer(3)), 16u);
  EXPECT_EQ(framing.state(), State::kTooLong);
  EXPECT_EQ(framing.Length(), 16u);

  AnswerFraming fits(two);
  EXPECT_EQ(fits.Feed(PageAnswer(2)), 16u);
  EXPECT_EQ(fits.state(), State::kComplete);
}

}  // namespace
