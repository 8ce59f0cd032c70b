// Evaluation of page answers: pointers, attention byte, request identification, target PC.
#include "ey36/response/response_evaluation.h"

#include <gtest/gtest.h>

#include "ey36/commands/command_builders.h"
#include "ey36/response/response_routing.h"
#include "response_fixture.h"

namespace ey36_response_test {
namespace {

using namespace ey36;

// Sets up a connected station 12 and a recorded read on command page 5. A default PageSpec names
// the same page and station, so a test changes just the fields it is about. Evaluate runs the
// evaluation alone; storing and routing stay out unless a test calls ProcessResponsePage itself.
class Evaluation : public ResponseFixture {
 protected:
  Evaluation() {
    st12 = Gate("001:$ST12", 6);
    Gate("001:12_10_AI");
    Request(5).station = 12;
    Request(5).mfa = 10;
    Request(5).dw = 3;
    Request(5).requestType = kRequestReadItemPerMfa;
    Request(5).itemCount = 1;
    Request(5).dataType = 115;
    // The station starts as communicating, so a failure shows as a change. The messages of this
    // set-up are cleared, because the tests compare complete message lists.
    SetStationStatus(*registry, {}, 12, 1);
    reporter.Clear();
  }
  uint16_t Evaluate(const std::vector<uint8_t>& bytes) {
    return EvaluateResponseParameters(*env, bytes);
  }
  uint32_t st12 = 0;
};

TEST_F(Evaluation, AnswerBytesOfAReadAnswer) {
  PageSpec p;
  p.dw = 3;
  p.mfa = 10;
  p.type = 1;
  p.items = {Float(1.0)};
  // Page 64 stands as 40 00 after the starter. Group 01 holds the next page pointer 41 00, group
  // 04 attention 10 and command page 05, group 06 DW 03, MFA 0A and station 0C 00. Group 07 ends
  // in type 01, group 08 in target 7C01 with its low byte first, and group 09 is the float 1.0.
  // Nine groups leave the counter at 10, so the answer closes with C0 | 0A = CA.
  EXPECT_EQ(p.Bytes(), Hex("00 F7 00 40 00  01 41 00 02 10  02 00 00 40 00  03 00 00 00 00"
                           "  04 10 05 00 00  05 00 00 00 00  06 03 0A 0C 00  07 11 20 9A 01"
                           "  08 00 00 01 7C  09 00 00 00 C0  CA"));
  EXPECT_EQ(Evaluate(p.Bytes()), 1);
  const CurrentResponse& c = state.current;
  EXPECT_EQ(c.NextPagePtr, 0x41);
  EXPECT_EQ(c.LastPageFound, 64);
  EXPECT_EQ(c.commandPage, 5);
  EXPECT_EQ(c.station, 12);
  EXPECT_EQ(c.mfa, 10);
  EXPECT_EQ(c.dw, 3);
  EXPECT_TRUE(Ids().empty());
}

TEST_F(Evaluation, StatusOnlyAnswerMovesOnlyTheNextPagePointer) {
  // A marker unlike the answer's page 64, so an update of LastPageFound would show.
  state.current.LastPageFound = 77;
  EXPECT_EQ(Evaluate(Hex("00 F7 00 40 00 01 45 00 02 10 C2")), ResponsePageEmpty);
  EXPECT_EQ(state.current.NextPagePtr, 0x45);
  EXPECT_EQ(state.current.LastPageFound, 77);
}

TEST_F(Evaluation, StationFailsOnceAndReturnsOnce) {
  PageSpec silent;
  // Attention 0x80 on command page 5 leads to station 12, the station of the request recorded
  // there.
  silent.attention = 0x80;
  EXPECT_EQ(Evaluate(silent.Bytes()), ResponseIgnored);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"VpiS3605: Comms fail. Station 12 Island 1",
                                               "VPIS3605: Comms Fail with station '12'"}));
  EXPECT_EQ(Station(12).commFailed.load(), 1u);
  EXPECT_EQ(Station(12).stationStatus.load(), 0);
  EXPECT_EQ(Value(st12), 0.0);
  // The runtime's status runs opposite to the $ST12 gate: failed is 1 here and 0.0 there, restored
  // is 0 here and 1.0 there.
  EXPECT_EQ(qibhost::CommStatus(kDriver, 12), 1);

  reporter.Clear();
  // The failure is already recorded in commFailed, so the same answer again reports nothing.
  EXPECT_EQ(Evaluate(silent.Bytes()), ResponseIgnored);
  EXPECT_TRUE(Ids().empty());

  // Drain what parsing queued, so that the restore's queueing shows.
  int queued = 0;
  TakeStationFromQueue(*registry, &queued);
  reporter.Clear();
  PageSpec back;
  back.attention = 0x20;
  back.type = 1;
  back.mfa = 10;
  back.items = {Float(2.0)};
  EXPECT_EQ(Evaluate(back.Bytes()), 1);
  // Order matters here: the restore message 79 comes first and 81 last, with the outcome of the
  // date and time write between them.
  EXPECT_EQ(IdsWithoutStores(), (std::vector<int>{79, 5, 404, 81}));
  EXPECT_EQ(Texts()[0], "VpiS3605: Comms with Station '12' Island 1 was restored");
  EXPECT_EQ(Texts()[3], "VPIS3605: Comms restored with station '12'");
  EXPECT_EQ(actions.dateTimeWrites, 1);
  EXPECT_FALSE(IsStationQueueEmpty(model));
  EXPECT_EQ(Station(12).commFailed.load(), 0u);
  EXPECT_EQ(Value(st12), 1.0);
  EXPECT_EQ(qibhost::CommStatus(kDriver, 12), 0);
  EXPECT_NE(StatusFileText().find("          12 |     EYL 220 |     CONNECTED |"),
            std::string::npos);
}

TEST_F(Evaluation, FailedDateTimeWriteOnRestoreIsOnlyReported) {
  // Setting the flag directly spares the failing answer. The page keeps attention 0x10, so this
  // byte brings the station back just as 0x20 does in the test above.
  Station(12).commFailed.store(1);
  actions.dateTimeOk = false;
  PageSpec back;
  back.type = 1;
  Evaluate(back.Bytes());
  EXPECT_EQ(IdsWithoutStores(), (std::vector<int>{79, 80, 4, 81}));
  EXPECT_EQ(Station(12).commFailed.load(), 0u);
}

TEST_F(Evaluation, FailedStringReadMarksTheStringGateWhateverTheStation) {
  HostGate("!0", 7);
  struct Case {
    const char* name;
    uint16_t station;
    bool alreadyFailed;
  };
  for (const Case c : {Case{"communicating", 12, false}, Case{"already failed", 12, true},
                       Case{"no record", 99, false}}) {
    // The text is overwritten before each case, so ST99999 left by the previous round cannot
    // satisfy the check.
    QibPutGateStr(client, *qibhost::FindGate(kDriver, "!0"), 2, "");
    Station(12).commFailed.store(c.alreadyFailed ? 1 : 0);
    Request(9).station = c.station;
    Request(9).dataType = kStringTagDataType;
    PageSpec p;
    p.attention = 0x80;
    // Page 9 carries the string request, which leaves the float request on page 5 untouched.
    p.commandPage = 9;
    EXPECT_EQ(Evaluate(p.Bytes()), ResponseIgnored) << c.name;
    EXPECT_EQ(Text("!0"), "ST99999") << c.name;
  }
}

TEST_F(Evaluation, AttentionBytesThatStoreNothing) {
  struct Case {
    uint8_t attention;
    uint8_t commandPage;
    std::vector<std::string> texts;
  };
  // Pages 1 and 64 lie just outside the command pages 2 to 63, so 0x80 there matches no request
  // and station 12 is not marked failed.
  const Case cases[] = {
      {0x00,
       5,
       {"VPIS3605: EvaluateResponseParameters() Att. Byte=0h. Response not for this PC. Not "
        "treated"}},
      {0x40, 5, {"VPIS3605: EvaluateResponseParameters() warning. Att. Byte (40) received"}},
      {0x80, 1, {}},
      {0x80, 64, {}},
  };
  for (const Case& c : cases) {
    reporter.Clear();
    PageSpec p;
    p.attention = c.attention;
    p.commandPage = c.commandPage;
    // A known type, so the ignored result comes from the attention byte or the command page and
    // not from the type.
    p.type = 1;
    EXPECT_EQ(Evaluate(p.Bytes()), ResponseIgnored) << int(c.attention);
    EXPECT_EQ(Texts(), c.texts) << int(c.attention);
    EXPECT_EQ(Station(12).commFailed.load(), 0u);
  }
}

TEST_F(Evaluation, TargetPcDecidesUnlessSpontaneous) {
  struct Case {
    uint8_t type;
    uint16_t target;
    uint16_t result;
  };
  // Own PC 0x7C01 and 0x7E00 are accepted, and bit 15 of the target does not count: 0xFC01 still
  // matches. Type 2 passes with foreign targets, while types 0 and 3 are ignored with them. Type 7
  // shows that an unknown type is returned unchanged.
  const Case cases[] = {
      {0, kPc, 0},    {0, 0x7E00, 0}, {0, 0x7C02, ResponseIgnored}, {0, 0x8000 | kPc, 0},
      {2, 0x7C02, 2}, {2, 0x1234, 2}, {3, 0x7C09, ResponseIgnored}, {7, kPc, 7},
  };
  for (const Case& c : cases) {
    PageSpec p;
    p.type = c.type;
    p.target = c.target;
    EXPECT_EQ(Evaluate(p.Bytes()), c.result) << int(c.type) << " " << c.target;
  }
}

TEST_F(Evaluation, RequestIdentificationByType) {
  struct Case {
    uint8_t type;
    uint8_t dwByte;
    uint16_t stationWord;
    uint8_t dw;
    uint16_t station;
    bool pageCopied;
  };
  // Type 3 drops the top bit of both fields, so 0x85 becomes 5 and 0x800C becomes 12. Type 0x22
  // drops it from the station alone and type 0 from neither. Type 2 takes over the station word
  // but leaves DW and command page as they were.
  const Case cases[] = {
      {0, 0x85, 0x800C, 0x85, 0x800C, true},
      {3, 0x85, 0x800C, 5, 12, true},
      {0x22, 0x85, 0x800C, 0x85, 12, true},
      {2, 0x85, 0x800C, 0x11, 0x800C, false},
  };
  for (const Case& c : cases) {
    // Markers set anew each round, so a field the evaluation leaves alone keeps 0x11 or 44.
    state.current.dw = 0x11;
    state.current.commandPage = 44;
    PageSpec p;
    p.type = c.type;
    p.dw = c.dwByte;
    p.station = c.stationWord;
    p.commandPage = 6;
    Evaluate(p.Bytes());
    EXPECT_EQ(state.current.dw, c.dw) << int(c.type);
    EXPECT_EQ(state.current.station, c.station) << int(c.type);
    EXPECT_EQ(state.current.commandPage, c.pageCopied ? 6 : 44) << int(c.type);
  }
}

TEST_F(Evaluation, UnknownTypeIsReportedByTheRouting) {
  PageSpec p;
  p.type = 7;
  EXPECT_EQ(ProcessResponsePage(*env, p.Bytes()), 7);
  EXPECT_EQ(Texts().back(), "VPIS3605: ResponseThread() invalid response type (7H) recieved");
}

TEST_F(Evaluation, ShortAndGarbledAnswersAreReadSafely) {
  // Lengths 0, 1, 7 and 17: the third stops inside the status word, the last inside the third
  // group.
  for (const auto& bytes : {Hex(""), Hex("00"), Hex("00 F7 00 40 00 01 41"),
                            Hex("00 F7 00 40 00 01 41 00 02 10 02 00 00 40 00 03 00")}) {
    const uint16_t r = Evaluate(bytes);
    EXPECT_TRUE(r == ResponsePageEmpty || r == ResponseIgnored) << bytes.size();
  }
}

}  // namespace
}  // namespace ey36_response_test
