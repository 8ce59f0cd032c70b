// Numotel 1 and its substations: the answer to every request form, byte for byte, writes and
// their read-backs, polls with their reports and acknowledgements, and the faults.
#include "sim/numotel/numotel1.h"

#include <gtest/gtest.h>

#include "platform/local_time.h"
#include "wait_until.h"
#include "station_fixture.h"

namespace {

using numotel_test::NumotelTest;
using sim::numotel::Fault;
using sim::numotel::Reach;

std::string Groups(const std::string& g, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += g + " ";
  return all;
}

struct AnswerCase {
  const char* request;
  std::string answer;
};

TEST_F(NumotelTest, ReadsOfEveryPointKind) {
  const AnswerCase cases[] = {
      {"P01205H/", "U01205H AB@@ \n\r"},                 // byte 0x21, mode 0
      {"P01216H/", "U01216H F@@C \n\r"},                 // "C" point 0x06, mode 3
      {"P01206A/", "U01206A 4123 \n\r"},
      {"P01245A/", "U01245A 4200 \n\r"},
      {"P01207N/", "U01207N @@@B 4000 1234 5678 \n\r"},  // 30 characters
      {"P01208I/", "U01208I 4050 \n\r"},
      {"P01208g/", "U01208g 4050 \n\r"},                 // setpoint read back
      {"P01208d/", "U01208d A@@@ \n\r"},                 // command on
      {"P01209h/", "U01209h BA@@ \n\r"},                 // K 0x12
      {"P01210b/", "U01210b @@DC \n\r"},                 // L 0x34 in characters 10 and 11
      {"P01211F/", "U01211F 1234 \n\r"},
      {"P01212G/", "U01212G 0077 \n\r"},
      {"P01213C/", "U01213C 4321 \n\r"},                 // "V" is read with "C"
      {"P01214e/", "U01214e 3990 \n\r"},
      {"P01215j/", "U01215j 4005 \n\r"},
      {"P01217@/", "U01217@ @@@A \n\r"},                 // "E": reporting mode 1
      {"P01240H/", "U01240H @A@C \n\r"},                 // kind "A" in character 9
      {"P03040H/", "U03040H\n\r"},                       // blank kind: under 11 characters
      {"P012<0h/", "U012<0h 0800 1700 " + Groups("0000", 30) + "\n\r"},
      {"P012<0i/", "U012<0i 0630 2200 " + Groups("0000", 30) + "\n\r"},
      {"P012<2h/", "U012<2h " + Groups("0000", 30) + "\n\r"},  // programs 2 to 16
      {"P01260H/", "E51\n\r"},
      {"P01205Q/", "E51\n\r"},
      {"P012X5H/", "E51\n\r"},
      {"P02005H/", "M020-\n\r"},
      {"P02105H/", "E23021\n\r"},
      {"P09905H/", "E51\n\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.request), c.answer) << c.request;
}

TEST_F(NumotelTest, BlockReadsHold32Elements) {
  struct BlockCase {
    const char* request;
    std::size_t element;
    const char* value;
  };
  const BlockCase cases[] = {
      {"P01280H/", 5, "AB@@"}, {"P01280D/", 7, "1234"}, {"P01280E/", 7, "5678"},
      {"P01280d/", 8, "A@@@"}, {"P01280h/", 9, "BA@@"}, {"P01280b/", 10, "@@DC"},
      {"P012<0A/", 5, "4200"}, {"P012<0A/", 20, "0000"}, {"P012<0H/", 31, "@@@@"},
      {"P012<0H/", 0, "@A@C"},
  };
  for (const auto& c : cases) {
    const std::string answer = Ask(c.request);
    ASSERT_EQ(answer.size(), 170u) << c.request;
    EXPECT_EQ(answer.substr(8 + 5 * c.element, 4), c.value) << c.request;
    EXPECT_EQ(answer.substr(0, 7), "U" + std::string(c.request + 1, 6)) << c.request;
  }
}

TEST_F(NumotelTest, WritesChangeThePointsAndReadBackTheirNewValue) {
  const AnswerCase cases[] = {
      {"P01206A @4100/", "U01206A 4100 \n\r"},
      {"P01208H @D@--/", "U01208H D@@C \n\r"},
      {"P01209h @AB--/", "U01209h AB@@ \n\r"},
      {"P01210b @--AB/", "U01210b @@AB \n\r"},
      {"P01207D @0012 @3456/", "U01207D 0012 3456 \n\r"},
      {"P01213C @0042/", "U01213C 0042 \n\r"},
      {"P012<0h @0900 @1800/", "U012<0h 0900 1800 " + Groups("0000", 30) + "\n\r"},
      {"P01205@ @---3/", "U01205@ AB@C \n\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.request), c.answer) << c.request;
  EXPECT_EQ(numotel->Value(12, 6, 'A'), 100);
  EXPECT_EQ(Ask("P01206A/"), "U01206A 4100 \n\r");
  EXPECT_EQ(numotel->Value(12, 8, 'B'), 0);
  EXPECT_EQ(Ask("P01208d/"), "U01208d D@@@ \n\r");
  EXPECT_EQ(Ask("P01208H @A@--/"), "U01208H A@@C \n\r");
  EXPECT_EQ(Ask("P01208d/"), "U01208d A@@@ \n\r");
  EXPECT_EQ(numotel->Value(12, 9, 'K'), 0x21);
  EXPECT_EQ(numotel->Value(12, 10, 'L'), 0x21);
  EXPECT_EQ(numotel->Value(12, 7, 'D'), 123456);
  EXPECT_EQ(numotel->Value(12, 13, 'V'), 42);
  EXPECT_EQ(numotel->Program(12, 1), 9001800u);
  EXPECT_EQ(numotel->Value(12, 5, 'E'), 3);
  // A write the station cannot take is a format error and changes nothing.
  EXPECT_EQ(Ask("P01206A @41x0/"), "E51\n\r");
  EXPECT_EQ(numotel->Value(12, 6, 'A'), 100);
}

TEST_F(NumotelTest, ReportingSetUpKeepsItsParameters) {
  EXPECT_EQ(Ask("P01245@ @---2 @---- @---- @0100 @---- @---- @---- @---- @---- @---- @--B@/"),
            "U01245@ @@@B \n\r");
  const auto point = numotel->PointOf(12, 45);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->mode, 2);
  EXPECT_EQ(point->threshold, 100);
  ASSERT_EQ(point->parameters.size(), 10u);
  EXPECT_EQ(point->parameters[2], "0100");
  EXPECT_EQ(point->parameters[9], "--B@");
}

TEST_F(NumotelTest, ClockSetByTheStationStartUpAndByTimeSynchronisation) {
  // The set first, then the read: the two asks must not be arguments of one call, whose order of
  // evaluation is unspecified.
  const std::string set = Ask("P01240B @1812 @2026/");
  EXPECT_EQ(set, Ask("P01240B/"));
  EXPECT_EQ(set.substr(0, 18), "U01240B 1812 2026 ");
  EXPECT_EQ(Ask("P01240O @1037/").substr(0, 13), "U01240O 1037 ");
  // 18 December 2026 is a Friday: weekday 5 twice after the seconds.
  EXPECT_EQ(Ask("P01240B/"), "U01240B 1812 2026 0055 1037 \n\r");
  EXPECT_EQ(Ask("P???40B @0101 @2027 @3077 @0001/"), "\n\r");
  EXPECT_EQ(Ask("P01240B/"), "U01240B 0101 2027 3055 0001 \n\r");  // a Friday too
  EXPECT_EQ(Ask("P01240B @3213 @2026/"), "E51\n\r");
}

TEST_F(NumotelTest, PollHandsOutReportsWaitsForTheAcknowledgementAndEndsEmpty) {
  EXPECT_EQ(Ask("P???005/"), "\n\r");
  ASSERT_TRUE(numotel->SetValue(12, 5, 'H', 0x23, nullptr));
  // Mode 0: the report waits for its acknowledgement, flagged in character 10.
  EXPECT_EQ(Ask("P???005/"), "U012050 CBA@ \n\r");
  EXPECT_EQ(Ask("P01205@ @--@-/"), "U01205@ CB@@ \n\r\n\r");
  EXPECT_EQ(numotel->QueuedEvents(), 0u);

  // Mode 2 wants no acknowledgement; the poll goes on to the end.
  ASSERT_TRUE(numotel->SetValue(12, 7, 'D', 5, nullptr));
  EXPECT_EQ(Ask("P???005/"), "U012073 @@@B 4000 0000 0005 \n\r\n\r");

  // An analog value reports once it moved by its threshold.
  ASSERT_TRUE(numotel->SetValue(12, 6, 'A', 126, nullptr));
  EXPECT_EQ(numotel->QueuedEvents(), 0u);
  ASSERT_TRUE(numotel->SetValue(12, 6, 'A', 130, nullptr));
  EXPECT_EQ(Ask("P???005/"), "U012062 @@A@ 4130 \n\r");
  EXPECT_EQ(Ask("P01206@ @--@-/"), "U01206@ @@@@ \n\r\n\r");
  // Mode 3 points do not report.
  ASSERT_TRUE(numotel->SetValue(12, 16, 'C', 1, nullptr));
  EXPECT_EQ(Ask("P???005/"), "\n\r");
}

TEST_F(NumotelTest, UnacknowledgedReportComesAgainThenIsGivenUp) {
  ASSERT_TRUE(numotel->SetValue(12, 5, 'H', 0x01, nullptr));
  EXPECT_EQ(Ask("P???005/"), "U012050 A@A@ \n\r");
  // Another request in place of the acknowledgement: answered, the report stays queued.
  EXPECT_EQ(Ask("P01206A/"), "U01206A 4123 \n\r");
  EXPECT_EQ(Ask("P???005/"), "U012050 A@A@ \n\r");
  EXPECT_EQ(Ask("P???005/"), "U012050 A@A@ \n\r");
  EXPECT_EQ(Ask("P???005/"), "\n\r");
  ASSERT_EQ(numotel->ProtocolErrors().size(), 1u);
  EXPECT_EQ(numotel->ProtocolErrors()[0],
            "report of station 12 address 5 given up: never acknowledged");
}

TEST_F(NumotelTest, DisablingAnUnwantedReportEndsItToo) {
  ASSERT_TRUE(numotel->SetValue(12, 5, 'H', 0x01, nullptr));
  EXPECT_EQ(Ask("P???005/"), "U012050 A@A@ \n\r");
  EXPECT_EQ(Ask("P01205@ @---3/"), "U01205@ A@@C \n\r\n\r");
  EXPECT_EQ(numotel->Value(12, 5, 'E'), 3);
  ASSERT_TRUE(numotel->SetValue(12, 5, 'H', 0x02, nullptr));
  EXPECT_EQ(Ask("P???005/"), "\n\r");
}

TEST_F(NumotelTest, ReportInPlaceOfTheAnswer) {
  ASSERT_TRUE(numotel->Report(12, 5, nullptr));
  numotel->InjectFault({Fault::Kind::kInPlace, 1, {}, 0});
  EXPECT_EQ(Ask("P01206A/"), "U012050 ABA@ \n\r");
  // The acknowledgement's confirmation, then the answer that was held back.
  EXPECT_EQ(Ask("P01205@ @--@-/"), "U01205@ AB@@ \n\rU01206A 4123 \n\r");
  // An unacknowledged one goes with the answer right behind it.
  ASSERT_TRUE(numotel->Report(12, 7, nullptr));
  numotel->InjectFault({Fault::Kind::kInPlace, 1, {}, 0});
  EXPECT_EQ(Ask("P01206A/"), "U012073 @@@B 4000 1234 5678 \n\rU01206A 4123 \n\r");
}

TEST_F(NumotelTest, ErrorAndStatusLinesForThePoll) {
  numotel->QueueLine("E52\n\r");
  ASSERT_TRUE(numotel->SetReach(20, Reach::kOnLine, 0, nullptr));
  // The PC's three attempts at the poll all get the error line; "+" is not retried.
  EXPECT_EQ(Ask("P???005/"), "E52\n\r");
  EXPECT_EQ(Ask("P???005/"), "E52\n\r");
  EXPECT_EQ(Ask("P???005/"), "E52\n\r");
  EXPECT_EQ(Ask("P???005/"), "M020+\n\r");
  EXPECT_EQ(Ask("P???005/"), "\n\r");
  EXPECT_EQ(Ask("P02005H/"), "U02005H @@@C \n\r");
  ASSERT_TRUE(numotel->SetReach(20, Reach::kUnreachable, 22, nullptr));
  EXPECT_EQ(Ask("P02005H/"), "E22020\n\r");
  EXPECT_FALSE(numotel->SetReach(20, Reach::kUnreachable, 17, nullptr));

  numotel->QueueSilentCall(12);
  EXPECT_EQ(Ask("P???005/"), "E53\n\r");
  // Another request ends the repeats.
  EXPECT_EQ(Ask("P???40H/"), "U01240H @A@C \n\r");
  EXPECT_EQ(numotel->Connected(), 12);
  EXPECT_EQ(Ask("P???40H/"), "\n\r");
}

TEST_F(NumotelTest, HeldPollsGetTheirLineAheadOfFaultsAndLeaveTheReportsQueued) {
  ASSERT_TRUE(numotel->Report(12, 5, nullptr));
  numotel->InjectFault(Fault{Fault::Kind::kReplace, 1, "E10123\n\r", 0});
  numotel->InjectFault(Fault{Fault::Kind::kBadEnd, 1, {}, 0});
  numotel->HoldPolls("M000*\n\r");
  EXPECT_EQ(Ask("P???005/"), "M000*\n\r");
  EXPECT_EQ(Ask("P???005/"), "M000*\n\r");
  // Everything else is served as before, the faults included: the bad line end was left for it.
  EXPECT_EQ(Ask("P01205H/"), "E10123\n\n");
  EXPECT_EQ(Ask("P01211F/"), "U01211F 1234 \n\r");
  EXPECT_EQ(numotel->QueuedEvents(), 1u);
  numotel->HoldPolls(std::nullopt);
  EXPECT_EQ(Ask("P???005/"), "U012050 ABA@ \n\r");
}

TEST_F(NumotelTest, ConnectionsFollowRequestsAndTheDisconnectByte) {
  EXPECT_EQ(Ask("P???006/"), "\n\r");  // no connection: nothing to check
  Ask("P01240H/");
  EXPECT_EQ(numotel->Connected(), 12);
  EXPECT_EQ(Ask("P???006/"), "U01240H @A@C \n\r");
  EXPECT_EQ(Ask("P???002/"), "\n\r");
  ASSERT_TRUE(numotel->SetValue(12, 5, 'H', 0x00, nullptr));
  EXPECT_EQ(Ask("P???002/"), "U012050 @@A@ \n\r");
  EXPECT_EQ(Ask("P01205@ @--@-/"), "U01205@ @@@@ \n\r\n\r");
  Ask("P03005H/");
  EXPECT_EQ(Ask("\x1c"), "");
  EXPECT_FALSE(numotel->Connected());
  EXPECT_EQ(numotel->Disconnects(), 1);
  const auto records = numotel->Connections();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].station, 12);
  EXPECT_EQ(records[0].end, "redial");
  EXPECT_EQ(records[1].station, 30);
  EXPECT_EQ(records[1].end, "disconnect byte");
  EXPECT_EQ(numotel->Requests().back(), "<FS>");
}

TEST_F(NumotelTest, FaultsShapeTheNextAnswers) {
  struct FaultCase {
    Fault fault;
    const char* request;
    const char* answer;
    const char* again;  // the same request right after
  };
  const char* const kNormal = "U01205H AB@@ \n\r";
  const FaultCase cases[] = {
      {{Fault::Kind::kSilence, 1, {}, 0}, "P01205H/", "", kNormal},
      {{Fault::Kind::kBadEnd, 1, {}, 0}, "P01205H/", "U01205H AB@@ \n\n", kNormal},
      {{Fault::Kind::kShort, 1, {}, 0}, "P01205H/", "U01205H AB@@\n\r", kNormal},
      // An error line goes to the PC's retries of the request as well.
      {{Fault::Kind::kReplace, 1, "E10123\n\r", 0}, "P01205H/", "E10123\n\r", "E10123\n\r"},
      {{Fault::Kind::kReplace, 1, "M123 \n\r", 0}, "P01205H/", "M123 \n\r", "M123 \n\r"},
      {{Fault::Kind::kReplace, 1, "M123+\n\r", 0}, "P???005/", "M123+\n\r", "\n\r"},
  };
  for (const auto& c : cases) {
    numotel->InjectFault(c.fault);
    EXPECT_EQ(Ask(c.request), c.answer) << int(c.fault.kind);
    EXPECT_EQ(Ask(c.request), c.again) << int(c.fault.kind);
    Ask("P???005/");  // another request ends any repeats
  }
  numotel->InjectFault({Fault::Kind::kReplace, 1, "E10123\n\r", 0});
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(Ask("P01205H/"), "E10123\n\r");
  EXPECT_EQ(Ask("P01205H/"), kNormal);
  // A lost or replaced write does not take effect.
  numotel->InjectFault({Fault::Kind::kSilence, 1, {}, 0});
  numotel->InjectFault({Fault::Kind::kReplace, 1, "E23012\n\r", 0});
  EXPECT_EQ(Ask("P01206A @4100/"), "");
  EXPECT_EQ(Ask("P01206A @4100/"), "E23012\n\r");
  EXPECT_EQ(numotel->Value(12, 6, 'A'), 123);

  numotel->InjectFault({Fault::Kind::kDelay, 2, {}, 750});
  const auto outputs = [&] {
    std::vector<sim::numotel::Output> all;
    for (char c : std::string("P01205H/"))
      for (auto& o : numotel->Feed(uint8_t(c))) all.push_back(o);
    return all;
  }();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0], (sim::numotel::Output{750, "U01205H AB@@ \n\r"}));
}

TEST_F(NumotelTest, NoiseAndHalfRequestsAreRecordedAsProtocolErrors) {
  EXPECT_EQ(Ask("zz\x06P01205H/"), "U01205H AB@@ \n\r");
  Ask("P0120");
  EXPECT_TRUE(numotel->InRequest());
  numotel->AbandonPartialRequest();
  EXPECT_FALSE(numotel->InRequest());
  const auto errors = numotel->ProtocolErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "bytes outside a request dropped: zz<06>");
  EXPECT_EQ(errors[1], "request stopped half-way: P0120");
}

TEST_F(NumotelTest, SchedulesChangeValuesAndQueueReports) {
  auto file = sim::numotel::ParseStationText(
      "station 3\npoint 4 A 0 report 2\nschedule 4 A 7 1000\npoint 28 H 0 report 2\n"
      "schedule 28 H 0x81 500\n");
  ASSERT_TRUE(file.errors.empty());
  sim::numotel::Numotel1Config config;
  config.turnaroundMs = 0;
  sim::numotel::Numotel1 n(std::move(file.stations), config);
  n.Advance(999);
  EXPECT_EQ(n.Value(3, 4, 'A'), 0);
  n.Advance(1);
  EXPECT_EQ(n.Value(3, 4, 'A'), 7);
  EXPECT_EQ(n.Value(3, 28, 'H'), 0x00);  // toggled twice
  EXPECT_EQ(n.Receive("P???005/"), "U003280 @@@B \n\rU003042 @@@B 4007 \n\r\n\r");
}

TEST(NumotelEvents, StatusAndErrorLinesOnTheirSchedule) {
  auto file = sim::numotel::ParseStationText(
      "station 3\nevent mline * 1000\nevent eline 12 3000\n");
  ASSERT_TRUE(file.errors.empty());
  sim::numotel::Numotel1Config config;
  config.errorTurnaroundMs = 0;
  sim::numotel::Numotel1 n(std::move(file.stations), config);
  n.Advance(1000);
  EXPECT_EQ(n.QueuedEvents(), 1u);
  n.Advance(2000);
  EXPECT_EQ(n.QueuedEvents(), 3u);
  EXPECT_EQ(n.Receive("P???005/"), "M003*\n\r");
  EXPECT_EQ(n.Receive("P???005/"), "M003*\n\r");
  EXPECT_EQ(n.Receive("P???005/"), "E12003\n\r");
  EXPECT_EQ(n.Receive("P???005/"), "E12003\n\r");  // the PC's retry
  EXPECT_EQ(n.Receive("P???006/"), "\n\r");
  EXPECT_EQ(n.Receive("P???005/"), "\n\r");
}

}  // namespace

namespace {

TEST_F(NumotelTest, HistoryPagesNewestFirstWithTheStationLine) {
  // MFA 6 moved from 123 to 150 just before the station clock reads 18.12.2026 11:00:00.
  ASSERT_TRUE(numotel->SetValue(12, 6, 'A', 150, nullptr));
  Ask("P01240B @1812 @2026 @0055 @1100/");
  const std::string older = Groups("4123", 7);
  EXPECT_EQ(Ask("P012068/"), "U012068 0000 4150 " + older + "\n\r");
  EXPECT_EQ(Ask("P01206:/"), "U01206: 0001 " + Groups("4123", 8) + "\n\r");
  EXPECT_EQ(Ask("P012<0g/"), "U012<0g 2026 0015 1812 1100 \n\r");
  // One letter per sample for MFA 20 to 27, two for 28 to 31.
  EXPECT_EQ(Ask("P012228/"), "U012228 0000 " + Groups("EEEE", 8) + "\n\r");
  EXPECT_EQ(Ask("P012308/"), "U012308 0000 " + Groups("ABAB", 8) + "\n\r");
  EXPECT_EQ(Ask("P012038/"), "E51\n\r");
}

}  // namespace

namespace {

TEST(NumotelHangUp, AnUnusedConnectionIsDroppedOnThePlatformClock) {
  auto file = sim::numotel::ParseStationText("station 12\n");
  sim::numotel::Numotel1Config config;
  config.hangupMs = 60000;
  sim::numotel::Numotel1 n(std::move(file.stations), config);
  // A minute of platform time passes in a few real milliseconds.
  platform::SetTimeCompression(10000);
  n.Receive("P01240H/");
  EXPECT_EQ(n.Connected(), 12);
  const int64_t start = platform::NowMs();
  while (n.Connected() && platform::NowMs() - start < 600000) {
    platform::SleepMs(1000);
    n.Advance(0);
  }
  platform::SetTimeCompression(1.0);
  EXPECT_FALSE(n.Connected());
  const auto records = n.Connections();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].end, "idle");
  EXPECT_GE(records[0].endMs - records[0].startMs, 60000);
}

}  // namespace

namespace {

TEST(NumotelDial, TheAnswerThatOpensAConnectionComesLate) {
  auto file = sim::numotel::ParseStationText("station 12\nstation 13\n");
  sim::numotel::Numotel1Config config;
  config.dialMs = 1500;
  sim::numotel::Numotel1 n(std::move(file.stations), config);
  const auto delayOf = [&](const std::string& request) {
    int64_t delay = -1;
    for (char c : request)
      for (const auto& o : n.Feed(uint8_t(c))) delay = o.delayMs;
    return delay;
  };
  EXPECT_EQ(delayOf("P01240H/"), 1500);
  EXPECT_EQ(delayOf("P01205H/"), 0);
  EXPECT_EQ(delayOf("P???005/"), 0);
  EXPECT_EQ(delayOf("P01305H/"), 1500);  // another station: dialled anew
  n.Receive("\x1c");
  EXPECT_EQ(delayOf("P01305H/"), 1500);
}

}  // namespace

namespace {

// The walk a reader of the appended history answers makes: from position 13, four characters
// at a time, 15 on over an answer's start, until the station line's "<0g".
std::vector<std::string> WalkHistory(const std::string& buffer) {
  std::vector<std::string> groups;
  const std::size_t end = buffer.find("<0g");
  for (std::size_t p = 13; p < end;) {
    const std::string four = buffer.substr(p, 4);
    if (four.find('U') != std::string::npos) {
      p += 15;
      continue;
    }
    groups.push_back(four);
    p += 5;
  }
  return groups;
}

TEST_F(NumotelTest, HistoryAnswersFitTheReadersWalk) {
  Ask("P01240B @1812 @2026 @0055 @1037/");
  struct Band {
    int mfa;
    int requests;
    std::size_t groups;
    const char* group;
  };
  const Band bands[] = {{6, 5, 32, "4123"}, {22, 9, 64, "EEEE"}, {30, 17, 128, "ABAB"}};
  for (const auto& b : bands) {
    std::string buffer;
    char request[16];
    for (int i = 0; i < b.requests; ++i) {
      if (i == 0)
        std::snprintf(request, sizeof request, "P012%02d8/", b.mfa);
      else if (i == b.requests - 1)
        std::snprintf(request, sizeof request, "P012<0g/");
      else
        std::snprintf(request, sizeof request, "P012%02d:/", b.mfa);
      const std::string answer = Ask(request);
      ASSERT_EQ(answer[0], 'U') << request;
      ASSERT_TRUE(answer[6] == '8' || answer[6] == ':' || answer[6] == 'g') << request;
      buffer += answer;
    }
    const auto groups = WalkHistory(buffer);
    EXPECT_EQ(groups.size(), b.groups) << b.mfa;
    for (const auto& g : groups) EXPECT_EQ(g, b.group) << b.mfa;
    // The station line as the reader takes it: interval at 13-16, DDMM at 18-21, hhmm at 23-26.
    const std::string station = buffer.substr(buffer.find("<0g") - 4);
    EXPECT_EQ(station.substr(13, 4), "0015");
    EXPECT_EQ(station.substr(18, 4), "1812");
    EXPECT_EQ(station.substr(23, 4), "1037");
  }
}

}  // namespace

namespace {

TEST(NumotelTurnaround, AnswerAfterAnUnacknowledgedReportWaitsForThePc) {
  auto file = sim::numotel::ParseStationText("station 3\npoint 7 H 0 report 2\n");
  sim::numotel::Numotel1 n(std::move(file.stations));  // the default turnaround
  ASSERT_TRUE(n.Report(3, 7, nullptr));
  // The PC switches the point off before the poll goes on: confirmation, then the rest.
  EXPECT_EQ(n.Receive("P???005/"), "U003070 @@@B \n\r");
  EXPECT_TRUE(n.DueInMs());
  EXPECT_EQ(n.Receive("P00307@ @---3/"), "U00307@ @@@C \n\r\n\r");
  EXPECT_FALSE(n.DueInMs());

  // The PC only waits: the rest comes once the turnaround is over.
  ASSERT_TRUE(n.SetValue(3, 7, 'E', 2, nullptr));
  ASSERT_TRUE(n.Report(3, 7, nullptr));
  EXPECT_EQ(n.Receive("P???005/"), "U003070 @@@B \n\r");
  std::vector<sim::numotel::Output> rest;
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    rest = n.TakeDue();
    return !rest.empty();
  }));
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].bytes, "\n\r");

  // The PC asks again instead: that request is answered and nothing else follows.
  ASSERT_TRUE(n.Report(3, 7, nullptr));
  EXPECT_EQ(n.Receive("P???005/"), "U003070 @@@B \n\r");
  EXPECT_EQ(n.Receive("P???005/"), "\n\r");
  EXPECT_FALSE(n.DueInMs());
  EXPECT_TRUE(n.TakeDue().empty());
}

}  // namespace

namespace {

TEST(NumotelTurnaround, PollAnsweredWithAnErrorLineGoesOnForAPcThatWaits) {
  auto file = sim::numotel::ParseStationText("station 3\npoint 7 H 0 report 2\n");
  sim::numotel::Numotel1Config config;
  config.turnaroundMs = 0;
  config.errorTurnaroundMs = 50;
  sim::numotel::Numotel1 n(std::move(file.stations), config);
  n.QueueLine("E52\n\r");
  ASSERT_TRUE(n.Report(3, 7, nullptr));
  EXPECT_EQ(n.Receive("P???005/"), "E52\n\r");
  std::vector<sim::numotel::Output> rest;
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    rest = n.TakeDue();
    return !rest.empty();
  }));
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].bytes, "U003070 @@@B \n\r\n\r");
  // The next poll is a new one, not a retry.
  EXPECT_EQ(n.Receive("P???005/"), "\n\r");

  // A PC that polls again meanwhile gets the error line again and nothing else follows.
  n.QueueLine("E52\n\r");
  EXPECT_EQ(n.Receive("P???005/"), "E52\n\r");
  EXPECT_EQ(n.Receive("P???005/"), "E52\n\r");
  EXPECT_TRUE(n.DueInMs());
  EXPECT_EQ(n.Receive("P00340H/"), "U00340H @A@C \n\r");
  EXPECT_FALSE(n.DueInMs());
}

}  // namespace
