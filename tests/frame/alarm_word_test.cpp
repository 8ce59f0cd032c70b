/*
 * Checks a word of alarm bits that hands its new value to a writer callback, and the function that
 * stores such a value in the $ALARM gate of a driver number. The first tests catch the values in a
 * vector or count them, which shows when a write happens and when it is left out. The later ones
 * connect the word to WriteToErrCodeTag and look at the gate and at the reported messages. Those
 * use the global state of the test host, so it is reset before and after each of them.
 */
#include "frame/alarm_word.h"

#include <gtest/gtest.h>

#include <vector>

#include "qibcore.h"
#include "qibcore_host.hpp"
#include "recording_reporter.h"

namespace {

// Gates of several drivers share the address, so only the driver number tells them apart. The
// result is the gate's id, 0 if it could not be defined.
uint32_t DefineAlarmGate(uint32_t driverNumber, uint32_t gateType) {
  qibhost::GateSpec spec;
  spec.driverNumber = driverNumber;
  spec.address = "$ALARM";
  spec.gateType = gateType;
  return qibhost::DefineGate(spec);
}

struct BitsCase {
  uint32_t before;
  bool set;  // SetBits, else ClearBits
  uint32_t bits;
  uint32_t after;
  bool written;
};

class AlarmBitsTest : public ::testing::TestWithParam<BitsCase> {};

TEST_P(AlarmBitsTest, WritesOnlyWhenTheWordChanges) {
  const BitsCase& c = GetParam();
  std::vector<uint32_t> writes;
  frame::AlarmWord word([&](uint32_t value) {
    writes.push_back(value);
    return true;
  });
  word.Set(c.before);
  // Set writes even an equal value, so the write made while preparing the case must be dropped
  // before counting.
  writes.clear();
  if (c.set)
    word.SetBits(c.bits);
  else
    word.ClearBits(c.bits);
  EXPECT_EQ(word.Value(), c.after);
  if (c.written) {
    EXPECT_EQ(writes, std::vector<uint32_t>{c.after});
  } else {
    EXPECT_TRUE(writes.empty());
  }
}

// What counts is whether the whole word changes, not whether each named bit does: clearing 0x3 in
// 0x5 gives 0x4 and is written although bit 0x2 was already clear, while clearing 0x3 in 0x4
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmBitsTest,
    ::testing::Values(BitsCase{0x0, true, 0x1, 0x1, true}, BitsCase{0x1, true, 0x1, 0x1, false},
                      BitsCase{0x3, true, 0x3, 0x3, false},
                      // one bit already set must not hold back the other
                      BitsCase{0x1, true, 0x41, 0x41, true}, BitsCase{0x10, true, 0x1, 0x11, true},
                      BitsCase{0x0, false, 0x1, 0x0, false}, BitsCase{0x4, false, 0x3, 0x4, false},
                      BitsCase{0x7, false, 0x3, 0x4, true}, BitsCase{0x5, false, 0x3, 0x4, true}));

TEST(AlarmWordTest, SetWritesTheWholeWordEvenWhenEqual) {
  int writes = 0;
  frame::AlarmWord word([&](uint32_t) { return ++writes, true; });
  word.Set(0);
  word.Set(0);
  EXPECT_EQ(writes, 2);
}

TEST(AlarmWordTest, PulseWritesSetThenCleared) {
  std::vector<uint32_t> writes;
  frame::AlarmWord word([&](uint32_t value) { return writes.push_back(value), true; });
  word.Set(0x1);
  writes.clear();
  // The bit is added to what is set, 0x1 + 0x200 = 0x201, and taken away again, so other alarms
  // survive the pulse.
  word.Pulse(0x200);
  EXPECT_EQ(writes, (std::vector<uint32_t>{0x201, 0x1}));
  EXPECT_EQ(word.Value(), 0x1u);
}

TEST(AlarmWordTest, ReactionRunsForExactlyItsBitsWhetherSetOrNot) {
  int reactions = 0;
  frame::AlarmWord word([](uint32_t) { return true; });
  word.SetReaction(0x2, [&] { ++reactions; });
  word.SetBits(0x2);
  word.SetBits(0x2);
  EXPECT_EQ(reactions, 2);
  // The reaction compares the whole argument with its bits: 0x3 contains 0x2 but does not run it.
  // The repeated 0x2 above did, though the word stayed the same.
  word.SetBits(0x3);
  word.SetBits(0x1);
  EXPECT_EQ(reactions, 2);
  EXPECT_EQ(word.Value(), 0x3u);
}

TEST(AlarmWordTest, ReactionMayChangeTheWordItself) {
  frame::AlarmWord word([](uint32_t) { return true; });
  // The reaction calls back into the word while SetBits is still running. Both changes must last,
  // 0x1 to 0x2, so the word may neither hold a plain lock across the reaction nor restore a value
  // saved before it.
  word.SetReaction(0x2, [&] { word.ClearBits(0x1); });
  word.Set(0x1);
  word.SetBits(0x2);
  EXPECT_EQ(word.Value(), 0x2u);
}

class ErrCodeTagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qibhost::Reset();
    ASSERT_EQ(QibMkClient("alarm test", 1, 0, &client), QIB_OK);
  }
  void TearDown() override { qibhost::Reset(); }

  const char* Format(int id) {
    if (id == 456) return "VPIS36%02d: Writing to tag '%s' failed. Tag not found";
    if (id == 457) return "VPIS36%02d: WriteToErrCodeTag() failed to update tag '%s'";
    return nullptr;
  }

  QibClientId client = 0;
  testing_support::RecordingReporter reporter{[this](int id) { return Format(id); }};
};

TEST_F(ErrCodeTagTest, StoresTheWordIntoTheDriverNumbersAlarmGate) {
  uint32_t own = DefineAlarmGate(3, 5);
  uint32_t other = DefineAlarmGate(4, 5);
  ASSERT_NE(own, 0u);
  frame::ErrCodeTag tag{client, 3, 456, 457};
  frame::AlarmWord word(
      [&](uint32_t value) { return frame::WriteToErrCodeTag(tag, value, reporter); });
  // The highest bit is used on purpose: the gate must show 2147483649, not a negative number. The
  // second gate stays without a value because its driver number differs.
  word.SetBits(0x80000001u);
  EXPECT_EQ(qibhost::Value(own), 2147483649.0);
  EXPECT_FALSE(qibhost::Gate(other)->hasValue);
  word.ClearBits(0x1);
  EXPECT_EQ(qibhost::Value(own), 2147483648.0);
  EXPECT_TRUE(reporter.Messages().empty());
}

TEST_F(ErrCodeTagTest, MissingGateReportsNotFoundAndKeepsTheWord) {
  // No gate is defined for driver 7, so the write fails, yet the word keeps its bit and the
  // failure shows only as a message.
  frame::ErrCodeTag tag{client, 7, 456, 457};
  frame::AlarmWord word(
      [&](uint32_t value) { return frame::WriteToErrCodeTag(tag, value, reporter); });
  word.SetBits(0x4);
  EXPECT_EQ(word.Value(), 0x4u);
  auto messages = reporter.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 456);
  EXPECT_EQ(messages[0].msgClass, 32);
  EXPECT_EQ(messages[0].text, "VPIS3607: Writing to tag '$ALARM' failed. Tag not found");
}

TEST_F(ErrCodeTagTest, GateThatRefusesTheValueReportsUpdateFailure) {
  // The gate is found but takes text, so the number is refused and 457 comes instead of 456.
  ASSERT_NE(DefineAlarmGate(7, VPI_GATE_STRING), 0u);
  frame::ErrCodeTag tag{client, 7, 456, 457};
  EXPECT_FALSE(frame::WriteToErrCodeTag(tag, 1, reporter));
  ASSERT_EQ(reporter.Ids(), std::vector<int>{457});
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS3607: WriteToErrCodeTag() failed to update tag '$ALARM'");
}

}  // namespace
