// The station registry against the runtime: queue alarm bit, the three mirrors of a station's
// state, island-wide failure and the Routel status gates.
#include <gtest/gtest.h>

#include "ey36/station_code_table.h"
#include "response_fixture.h"

namespace ey36_response_test {
namespace {

using namespace ey36;

// Station states are changed through the registry and then compared with everything that shows
// them: the registry's own field, the host's communication mark, the status gate and the line in
// the status file. The queue of stations is checked against the alarm word it writes, and the
// Routel status against its two gates. Gates are created first, because a station exists in the
// registry only through the gates defined for it.
const char* const kHeader =
    "Group Number |     AS Type |        Status | Number of MFA | Index Soft | EPROM | Timestamp";

// Defines station 12 with a status gate and one analog gate, but leaves its status unset and the
// station still queued, unlike fixtures that start with a communicating station.
class Registry : public ResponseFixture {
 protected:
  Registry() {
    st12 = Gate("001:$ST12", 6);
    Gate("001:12_10_AI");
    reporter.Clear();
  }
  uint32_t st12 = 0;
};

TEST_F(Registry, QueueAlarmBitFollowsTheQueueAndIsWrittenOnChangesOnly) {
  // Parsing queued the station; take it out first.
  int station = 0;
  ASSERT_TRUE(TakeStationFromQueue(*registry, &station));
  reporter.Clear();
  std::vector<uint32_t> written;
  // The writer records each alarm word. Asking twice and adding twice change nothing, so two
  // writes remain: 0x1000 when the queue gets its first station and 0 when it is empty again.
  // Station 12 is queued once however often it is added, since one take empties the queue.
  alarm.SetWriter([&](uint32_t word) {
    written.push_back(word);
    return true;
  });
  EXPECT_TRUE(IsStationQueueEmpty(*registry));
  EXPECT_TRUE(AddStationToQueue(*registry, 12));
  EXPECT_TRUE(AddStationToQueue(*registry, 12));
  EXPECT_FALSE(IsStationQueueEmpty(*registry));
  EXPECT_FALSE(IsStationQueueEmpty(*registry));
  EXPECT_TRUE(TakeStationFromQueue(*registry, &station));
  EXPECT_EQ(station, 12);
  EXPECT_TRUE(IsStationQueueEmpty(*registry));
  EXPECT_EQ(written, (std::vector<uint32_t>{0x1000, 0}));
  EXPECT_EQ(Ids(), (std::vector<int>{5, 4, 7}));
  EXPECT_FALSE(AddStationToQueue(*registry, 13));
  EXPECT_EQ(Texts().back(), "VPIS3605: AddStationToQueue() Station 13 not defined in Island 1");
}

TEST_F(Registry, RestoreMarksTheHostWritesTheFileAndTheGate) {
  // The answer page supplies the description in the file line: type, index soft and EPROM. Later
  // calls pass no page and the line keeps what was learned here.
  const auto answer = PageSpec{}.Bytes();
  EXPECT_TRUE(SetStationStatus(*registry, answer, 12, 1));
  EXPECT_EQ(Ids(), std::vector<int>{404});
  EXPECT_EQ(Texts()[0], "VPIS3605: SetStationStatus() Comms restored with station 12");
  EXPECT_TRUE(alive.forcedAskAll.load());
  EXPECT_EQ(Station(12).stationStatus.load(), 1);
  EXPECT_EQ(qibhost::CommStatus(kDriver, 12), 0);
  EXPECT_EQ(Value(st12), 1.0);
  EXPECT_EQ(StatusFileText(), std::string(kHeader) +
                                  "\r\n          12 |     EYL 220 |     CONNECTED |           128 |"
                                  "         9a |    11 |  5\\03\\2026 09h07\r\n");

  // Unchanged: no message, no mark, but the file and the gate once more.
  alive.forcedAskAll.store(false);
  reporter.Clear();
  // A wrong value is put into the gate on purpose. Finding 1.0 afterwards shows that an unchanged
  // status is written again, although no message appears and no new request to all stations is
  // forced.
  QibPutGateVal(client, st12, 2, 7.0, 0, 0);
  EXPECT_TRUE(SetStationStatus(*registry, {}, 12, 1));
  EXPECT_TRUE(Ids().empty());
  EXPECT_FALSE(alive.forcedAskAll.load());
  EXPECT_EQ(Value(st12), 1.0);

  // Failure: the host mark turns to failed, the line keeps its description.
  EXPECT_TRUE(SetStationStatus(*registry, {}, 12, 0));
  EXPECT_TRUE(Ids().empty());
  EXPECT_EQ(qibhost::CommStatus(kDriver, 12), 1);
  EXPECT_EQ(Value(st12), 0.0);
  EXPECT_NE(StatusFileText().find("     EYL 220 | NOT CONNECTED |           128 |"),
            std::string::npos);
}

TEST_F(Registry, FailedStationIsMarkedAgainOnlyWhileTheSemaphoreIsPending) {
  struct Case {
    bool pending;
    int32_t mark;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    qibhost::Reset();
    ASSERT_EQ(QibMkClient("SAUTER_No_05", 1, 0, &client), 0);
    // Reset throws away the host's client, so the registry has to be given the new number before
    // it can mark anything. Neither round changes the station's status, so the mark depends on the
    // pending semaphore alone.
    registry->host.clientId = client;
    alive.semaphorePending.store(c.pending);
    SetStationStatus(*registry, {}, 12, 0);
    EXPECT_EQ(qibhost::CommStatus(kDriver, 12), c.mark) << c.pending;
  }
}

TEST_F(Registry, MissingStatusGateIsReportedButTheStateMoves) {
  // Station 14 has an analog gate but no status gate. The call returns false for the missing gate,
  // yet registry and file have already moved to connected, with the type shown as not defined
  // because no page described the station.
  Gate("001:14_10_AI");
  reporter.Clear();
  EXPECT_FALSE(SetStationStatus(*registry, {}, 14, 1));
  EXPECT_EQ(Ids(), (std::vector<int>{404, 11}));
  EXPECT_EQ(Texts()[1], "VPIS3605: WriteToStationStatusTag() Tag '001:$ST14' not found");
  EXPECT_EQ(Station(14).stationStatus.load(), 1);
  EXPECT_NE(StatusFileText().find("          14 | Not Defined |     CONNECTED |"),
            std::string::npos);
}

TEST_F(Registry, IslandFailureSparesAnsweredStationsWhenAsked) {
  const uint32_t st13 = Gate("001:$ST13", 6);
  SetStationStatus(*registry, {}, 12, 1);
  SetStationStatus(*registry, {}, 13, 1);
  // Station 12 is marked by hand as having answered, so the first call takes down station 13
  // alone. The second call ignores the mark and fails both.
  Station(12).answered.store(1);
  SetIslandStationsFailed(*registry, true);
  EXPECT_EQ(Value(st12), 1.0);
  EXPECT_EQ(Value(st13), 0.0);
  SetIslandStationsFailed(*registry, false);
  EXPECT_EQ(Value(st12), 0.0);
  EXPECT_EQ(Station(12).stationStatus.load(), 0);
}

TEST_F(Registry, RoutelStatusGates) {
  // Without M_STATUS nothing is written.
  EXPECT_FALSE(WriteToStatusTag(*registry, {3, "ROUTEL-3"}));
  EXPECT_EQ(Ids(), std::vector<int>{13});
  EXPECT_EQ(Texts()[0], "VPIS3605: WriteToStatusTag() Tag 'M_STATUS' not found in Database");

  reporter.Clear();
  const uint32_t status = HostGate("M_STATUS", 0);
  // The number counts as written although M_STATUS_ID is still missing, which adds a message but
  // leaves the result true. With both gates present a default status writes 0 and the text 0
  // without messages.
  EXPECT_TRUE(WriteToStatusTag(*registry, {3, "ROUTEL-3"}));
  EXPECT_EQ(Value(status), 3.0);
  EXPECT_EQ(Ids(), (std::vector<int>{588, 16}));

  reporter.Clear();
  HostGate("M_STATUS_ID", 7);
  EXPECT_TRUE(WriteToStatusTag(*registry, RoutelStatus{}));
  EXPECT_EQ(Value(status), 0.0);
  EXPECT_EQ(Text("M_STATUS_ID"), "0");
  EXPECT_TRUE(Ids().empty());
}

TEST(StationCodes, TypeNamesAndMfaCounts) {
  struct Case {
    int code;
    const char* name;
    int mfas;
  };
  for (const Case c :
       {Case{21, "EYL 215", 256}, Case{4, "Not Defined", 0}, Case{0, "Not Defined", 0},
        Case{200, "EYE 200", 128}, Case{137, "EYI 288", 256}}) {
    // The buffer starts with other text, so an unknown code must overwrite it with its own name
    // and not just return 0.
    char name[kStationTypeNameSize] = "x";
    EXPECT_EQ(LookupStationCode(c.code, name, sizeof name), c.mfas) << c.code;
    EXPECT_STREQ(name, c.name) << c.code;
  }
}

}  // namespace
}  // namespace ey36_response_test
