// The pure checks of EY3600 writes: history period texts, the enable-spontaneous text and the
// operator's command texts, with their messages as the host sees them.
#include "ey36/write/write_request.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ey36/memory_type.h"
#include "ey36/message_catalogue_data.h"
#include "recording_reporter.h"

namespace {

using namespace ey36;
using testing_support::RecordingReporter;

// Members are built in the order they are declared, so reporter has to stand before env, which is
// made from it. The 3 given to env is the driver number that appears as the 03 in VPIS3603.
class WriteChecks : public testing::Test {
 protected:
  std::vector<int> Ids() const { return reporter.Ids(); }
  std::string Text(std::size_t i = 0) const { return reporter.Messages().at(i).text; }
  RecordingReporter reporter{&MessageText};
  WriteEnv env{reporter, 3};
  HistoryPeriod period;
};

struct PeriodCase {
  const char* text;
  int which;
  bool accepted;
  std::vector<int> ids;
  const char* stored;  // the period field afterwards
};

TEST_F(WriteChecks, HistoryPeriodTexts) {
  // Dates are stored as typed, so 1/3/2026 gets no zeros, while times are filled up: 7:5:0 becomes
  // 07:05:00. A refused text leaves the default of its field. Too long a text has its own message:
  // 12:00:000 would read as a valid time, but its nine characters give 299 and not 300. For dates
  // the limit is ten characters, so 01/01/20100 gives 295 where a wrong month gives 296.
  const std::vector<PeriodCase> cases = {
      {"31/12/2010", kMemEndDate, true, {298}, "31/12/2010"},
      {"1/3/2026", kMemStartDate, true, {297}, "1/3/2026"},
      {"31/13/2010", kMemEndDate, false, {296}, "31/12/2037"},
      {"1/1/1960", kMemStartDate, false, {296}, "01/01/1996"},
      {"0/1/2010", kMemStartDate, false, {296}, "01/01/1996"},
      {"01/01/20100", kMemEndDate, false, {295}, "31/12/2037"},
      {"", kMemEndDate, false, {296}, "31/12/2037"},
      {"7:5:0", kMemStartTime, true, {301}, "07:05:00"},
      {"23:59:59", kMemEndTime, true, {302}, "23:59:59"},
      {"24:00:00", kMemStartTime, false, {300}, "00:00:00"},
      {"12:60:00", kMemEndTime, false, {300}, "23:59:00"},
      {"-1:00:00", kMemStartTime, false, {300}, "00:00:00"},
      {"12:00:000", kMemEndTime, false, {299}, "23:59:00"},
  };
  for (const PeriodCase& c : cases) {
    reporter.Clear();
    // A fresh period for each case makes the stored text of a refused entry the default and not
    // what the case before left there.
    period = HistoryPeriod{};
    const bool date = c.which == kMemStartDate || c.which == kMemEndDate;
    const bool ok = date ? SetDate(env, period, c.text, c.which) : SetTime(env, period, c.text, c.which);
    EXPECT_EQ(ok, c.accepted) << c.text;
    EXPECT_EQ(Ids(), c.ids) << c.text;
    const std::string& field = c.which == kMemStartDate  ? period.startDate
                               : c.which == kMemEndDate  ? period.endDate
                               : c.which == kMemStartTime ? period.startTime
                                                          : period.endTime;
    EXPECT_EQ(field, c.stored) << c.text;
  }
  reporter.Clear();
  // The message must show the time as stored, with its zeros, and not as typed.
  SetTime(env, period, "7:5:0", kMemStartTime);
  EXPECT_EQ(Text(), "VPIS3603: SetTime() Start time for History read set to 07:05:00");
  reporter.Clear();
  SetDate(env, period, "31/13/2010", kMemEndDate);
  EXPECT_EQ(Text(), "VPIS3603: SetDate() Invalid date '31/13/2010' entered");
}

// The ids are the messages expected, and queued holds the stations handed to the callback, which
// can be some even when the text is refused.
struct EnableCase {
  const char* text;
  int connected;
  bool accepted;
  std::vector<int> ids;
  std::vector<int> queued;
};

TEST_F(WriteChecks, EnableSpontaneousTexts) {
  // The first number may not exceed the connected count: 2 5 fails with one connected and passes
  // with two. After it, two numbers parted by a blank are a range, so 5 9 queues 5 to 9, and
  // commas make a list of at most ten. A range is checked before anything is queued, but a list is
  // queued as it is read: 5,40000,7 has already handed over 5 when 40000 stops it, and 7 is never
  // reached.
  const std::vector<EnableCase> cases = {
      {"1 5 9", 1, true, {}, {5, 6, 7, 8, 9}},
      {"1 9 5", 1, false, {459}, {}},
      {"1 5 32001", 1, false, {459}, {}},
      {"1 -2 3", 1, false, {459}, {}},
      {"2 5 9", 1, false, {458}, {}},
      {"1 5,6,7", 1, true, {}, {5, 6, 7}},
      {"1 1,2,3,4,5,6,7,8,9,10,11", 1, false, {460}, {}},
      {"1 1,2,3,4,5,6,7,8,9,10", 1, true, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"3 5,6", 1, false, {461}, {}},
      {"1 5,40000,7", 1, false, {462}, {5}},
      {"1 5", 1, true, {}, {5}},
      {"2 5", 1, false, {463}, {}},
      {"2 5", 2, true, {}, {5}},
      {"1 32001", 1, false, {462}, {}},
      {"1 x", 1, false, {464}, {}},
      {"", 1, false, {464}, {}},
  };
  for (const EnableCase& c : cases) {
    reporter.Clear();
    std::vector<int> queued;
    EXPECT_EQ(UpdEnMultiSpontanData(env, "!EN", c.text, c.connected,
                                    [&](int s) { queued.push_back(s); }),
              c.accepted)
        << c.text;
    EXPECT_EQ(Ids(), c.ids) << c.text;
    EXPECT_EQ(queued, c.queued) << c.text;
  }
  reporter.Clear();
  // The message quotes the tag and the whole text as entered, not just the part that could not be
  // read.
  UpdEnMultiSpontanData(env, "!EN", "1 x", 1, [](int) {});
  EXPECT_EQ(Text(), "VPIS3603: Tag '!EN' UpdEnMultiSpontanData() failed. Invalid entry '1 x'");
}

TEST_F(WriteChecks, OnlyTheFirst98CharactersCount) {
  std::string text = "1 5";
  // The three characters of the text and 95 blanks make 98, so the 9 falls just outside. If it
  // were read, the text would be the range 5 to 9 and five stations would be queued instead of
  // one.
  text += std::string(95, ' ');
  text += "9";  // the 99th character
  std::vector<int> queued;
  EXPECT_TRUE(UpdEnMultiSpontanData(env, "!EN", text, 1, [&](int s) { queued.push_back(s); }));
  EXPECT_EQ(queued, std::vector<int>{5});
}

// A case without ids is one that must be accepted, since the test derives the expected result from
// the empty list.
struct StringCase {
  const char* tag;
  const char* text;
  std::vector<int> ids;
};

TEST_F(WriteChecks, CommandTexts) {
  // The !0 text needs five numbers, and each of the refused rows breaks one bound: 40 for the
  // first, 32001 for the station, 256 for the MFA, 129 for the first data word and 33 for the
  // count. The data tags take words of exactly eight hex digits in either letter case, parted by
  // one blank, with a blank at the end allowed. A short word or a second blank gives 468, a
  // character that is no hex digit gives 469.
  const std::vector<StringCase> cases = {
      {"!0", "0 5 12 3 10", {}},
      {"!0", "40 5 12 3 10", {465}},
      {"!0", "0 32001 12 3 10", {465}},
      {"!0", "0 5 12 129 10", {465}},
      {"!0", "0 5 12 3 33", {465}},
      {"!0", "0 5 12 3", {465}},
      {"!0", "0 5 256 3 1", {465}},
      {"!1", "0000000A 0000000B", {}},
      {"!1", "0000000A 0000000B ", {}},
      {"!2", "0000000a", {}},
      {"!1", "A 0000000B", {468}},
      {"!1", "0000000G ", {469}},
      {"!1", "0000000A  0000000B", {468}},
      {"!3", "", {466}},
  };
  for (const StringCase& c : cases) {
    reporter.Clear();
    EXPECT_EQ(CheckDataToStringTag(env, c.tag, c.text), c.ids.empty()) << c.tag << " " << c.text;
    EXPECT_EQ(Ids(), c.ids) << c.tag << " " << c.text;
  }
  reporter.Clear();
  CheckDataToStringTag(env, "!1", "A 0000000B");
  EXPECT_EQ(Text(),
            "VPIS3603: CheckDataToStringTag() Invalid string 'A 0000000B' was written to Tag '!1'");
}

// The gates map holds just the tags that exist in the case; a tag left out stands for one that is
// not defined.
struct ParamCase {
  const char* what;
  std::map<std::string, GateText> gates;
  std::vector<int> ids;
};

TEST_F(WriteChecks, ParameterWriteNeedsItsDataGates) {
  using S = GateText::Status;
  // The header asks for 10 words. One gate carries eight, so the words 1 to 8 belong in !1 and the
  // last two in !2.
  const GateText header{S::kOk, "0 5 12 3 10"};
  const GateText eight{S::kOk, "00000001 00000002 00000003 00000004 00000005 00000006 00000007 "
                               "00000008 "};
  const GateText two{S::kOk, "00000009 0000000A "};
  const GateText three{S::kOk, "00000009 0000000A 0000000B "};
  // The check is not one of the plain total: 2 + 2 words pass under a count of 10, while 8 + 3 and
  // 3 + 2 give 477. Each kind of gate failure has its own message, in the order not defined,
  // look-up failed, not readable: 470 to 472 for !0 and 474 to 476 for !2.
  const std::vector<ParamCase> cases = {
      {"ten words in two gates", {{"!0", header}, {"!1", eight}, {"!2", two}}, {}},
      {"the second gate holds three", {{"!0", header}, {"!1", eight}, {"!2", three}}, {477}},
      {"the first gate holds two", {{"!0", header}, {"!1", two}, {"!2", two}}, {}},
      {"the first gate holds three", {{"!0", header}, {"!1", three}, {"!2", two}}, {477}},
      {"no !0", {}, {470}},
      {"!0 look-up fails", {{"!0", {S::kLookupFailed, ""}}}, {471}},
      {"!0 does not read", {{"!0", {S::kReadFailed, ""}}}, {472}},
      {"!0 holds a result text", {{"!0", {S::kOk, "ST5"}}}, {473}},
      {"no !2", {{"!0", header}, {"!1", eight}}, {474}},
      {"!2 look-up fails", {{"!0", header}, {"!1", eight}, {"!2", {S::kLookupFailed, ""}}}, {475}},
      {"!2 does not read", {{"!0", header}, {"!1", eight}, {"!2", {S::kReadFailed, ""}}}, {476}},
  };
  for (const ParamCase& c : cases) {
    reporter.Clear();
    // Stands in for the host's tags, so that the check can be driven through each failure without
    // defining a gate.
    const auto read = [&](const std::string& name) {
      const auto it = c.gates.find(name);
      return it == c.gates.end() ? GateText{S::kNotDefined, ""} : it->second;
    };
    const auto h = CheckDataBeforeParamWrite(env, read);
    EXPECT_EQ(h.has_value(), c.ids.empty()) << c.what;
    EXPECT_EQ(Ids(), c.ids) << c.what;
    // The header exists only when the check passed; its fields are the second to fifth numbers of
    // 0 5 12 3 10.
    if (h) {
      EXPECT_EQ(h->station, 5);
      EXPECT_EQ(h->mfa, 12);
      EXPECT_EQ(h->firstDw, 3);
      EXPECT_EQ(h->count, 10);
    }
  }
  // A result such as ST5 is also what the 473 case refuses in !0, so a result text left in the tag
  // is not taken for a new header.
  EXPECT_EQ(ParamWriteResultText(true, 5), "ST5");
  EXPECT_EQ(ParamWriteResultText(false, 5), "ST99999");
}

// History types can be written although the matching live type cannot: kMemAiHistory is kHistory
// while kMemAi is kInvalid.
TEST(WriteKinds, ByMemoryType) {
  const std::vector<std::pair<int, WriteKind>> kinds = {
      {kMemDo, WriteKind::kValue},          {kMemAoN, WriteKind::kValue},
      {kMemCfb, WriteKind::kValue},         {kMemCi, WriteKind::kCounter},
      {kMemToN, WriteKind::kCounter},       {kMemCiv, WriteKind::kCiv},
      {kMemDataWord, WriteKind::kDataWord}, {kMemTimeSync, WriteKind::kTimeSync},
      {kMemAiHistory, WriteKind::kHistory}, {kMemBnHistory, WriteKind::kHistory},
      {kMemCivHistory, WriteKind::kHistory}, {kMemBnHistoryN, WriteKind::kHistory},
      {kMemStringCommand, WriteKind::kStringCommand}, {kMemDa, WriteKind::kDaNda},
      {kMemNdaN, WriteKind::kDaNda},        {kMemAi, WriteKind::kInvalid},
      {kMemBi, WriteKind::kInvalid},        {kMemStationStatus, WriteKind::kInvalid},
      {kMemRoutelStatus, WriteKind::kInvalid}, {kMemVarList, WriteKind::kInvalid},
      {kMemHolidayValue, WriteKind::kInvalid},
  };
  for (const auto& [type, kind] : kinds) EXPECT_EQ(WriteKindOf(type), kind) << type;
  EXPECT_EQ(IslandMessageOf(WriteKind::kValue), 495);
  EXPECT_EQ(IslandMessageOf(WriteKind::kHistory), 499);
  // Zero means that this kind has no message of its own.
  EXPECT_EQ(IslandMessageOf(WriteKind::kTimeSync), 0);
  // The bound itself is kept: 0.0009 in size becomes 0, 0.001 stays.
  EXPECT_EQ(ZeroNearZero(0.0005), 0.0);
  EXPECT_EQ(ZeroNearZero(-0.0009), 0.0);
  EXPECT_EQ(ZeroNearZero(0.001), 0.001);
}

}  // namespace
