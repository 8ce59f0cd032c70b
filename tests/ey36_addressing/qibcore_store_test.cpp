// The parser and the stores against the real runtime's gate database.
#include <gtest/gtest.h>

#include <bit>

#include "ey36/station_float.h"
#include "ey36/qib_host_gates.h"
#include "ey36/station_tag_store.h"
#include "parser_fixture.h"
#include "qibcore_host.hpp"

namespace ey36_test {
namespace {

using namespace ey36;

// Links parser and stores to the runtime through QibHostGates. Gates have to be defined with
// Define() first, since its return value is the id that the parse registers and the stores later
// write to.
class QibcoreStore : public testing::Test {
 protected:
  static constexpr uint32_t kDriver = 4;

  // The reset comes first so that gates left by an earlier test cannot answer a look-up.
  QibcoreStore() {
    qibhost::Reset();
    model.CreateIsland(1);
    EXPECT_EQ(QibMkClient("SAUTER_No_04", 1, 0, &client), 0);
  }
  // The client is given back while the runtime still knows it, then the gates are cleared.
  ~QibcoreStore() override {
    QibRmClient(client);
    qibhost::Reset();
  }
  uint32_t Define(const char* address, uint32_t gateType) {
    qibhost::GateSpec gate;
    gate.driverNumber = kDriver;
    gate.address = address;
    gate.gateType = gateType;
    return qibhost::DefineGate(gate);
  }
  ParseEnv Env() {
    return ParseEnv{{reporter, QibHostGates(), int(kDriver), client}, false, {}};
  }
  HostEnv Host() { return {reporter, QibHostGates(), int(kDriver), client}; }

  Ey36Model model;
  testing_support::RecordingReporter reporter{CatalogueText};
  QibClientId client = 0;
};

// Runs the whole path: the parse registers text and id, StoreTagValue() builds the same text from
// the key, finds the id in the table and stores the cooked value at the host.
TEST_F(QibcoreStore, ParsedGateReceivesAStationFloat) {
  const uint32_t id = Define("001:5_12_AI", 3);
  ASSERT_NE(id, 0u);
  GateParseRecord r = MakeRecord("001:5_12_AI", 3, id);
  ASSERT_EQ(SingleAddressParser(model, r, Env()), 0);

  StationTagKey key;
  key.island = 1;
  key.typeCode = 115;
  key.mfa = 12;
  key.station = 5;
  // -21.5 is -1.34375 * 2^4 and needs few fraction bits. Neither the station format nor the 32-bit
  // float loses any of them, so the final comparison can be exact.
  const double decoded = DecodeStationFloat(EncodeStationFloat(-21.5));
  const uint32_t raw = std::bit_cast<uint32_t>(float(decoded));
  ASSERT_TRUE(StoreTagValue(model, Host(), key, raw, 0));
  EXPECT_EQ(qibhost::Value(id), -21.5);
}

// The raw word 3 << 16 is 0x00030000, and the gate must receive 3: the state sits in bits 16 to
// 31, not in the low half.
TEST_F(QibcoreStore, DoStateCodeTravelsInTheHighHalf) {
  const uint32_t id = Define("001:5_13_DO:N", 0);
  GateParseRecord r = MakeRecord("001:5_13_DO:N", 0, id);
  ASSERT_EQ(SingleAddressParser(model, r, Env()), 0);
  StationTagKey key;
  key.island = 1;
  key.typeCode = 121;  // stored under DO, found under its partner DO:N
  key.mfa = 13;
  key.station = 5;
  ASSERT_TRUE(StoreTagValue(model, Host(), key, 3u << 16, 0));
  EXPECT_EQ(qibhost::Value(id), 3.0);
}

// The runtime must give the same answer as the fake host: a text it does not know is accepted with
// 0 and nothing is written.
TEST_F(QibcoreStore, UnknownGateWithoutIdIsAcceptedUnparsed) {
  GateParseRecord r = MakeRecord("001:5_12_AI", 3, 0);
  EXPECT_EQ(SingleAddressParser(model, r, Env()), 0);
  EXPECT_EQ(model.tagTable.Count(), 0u);
  EXPECT_EQ(r.memoryType, kKept);
}

TEST_F(QibcoreStore, StringGate) {
  const uint32_t id = Define("M_STATUS_ID", 7);
  EXPECT_TRUE(StoreStrInStringTag(Host(), "M_STATUS_ID", "0"));
  EXPECT_EQ(qibhost::Text(id), "0");
  // M_STATUS is merely the beginning of a defined name. The look-up needs the whole name, so this
  // fails with message 588.
  EXPECT_FALSE(StoreStrInStringTag(Host(), "M_STATUS", "0"));
  EXPECT_EQ(reporter.Ids(), std::vector<int>{588});
}

// The :N gate is parsed while the host also has a plain BI gate on the same station and MFA. The
// entry becomes 117 (BI) instead of 118 (BI:N), and polledOnly stays 0. The plain gate is never
// parsed, so this can come from the host's gates alone.
TEST_F(QibcoreStore, BinaryKindFromTheHostsGates) {
  const uint32_t plain = Define("001:5_12_BI_26", 6);
  const uint32_t polled = Define("001:5_12_BI_3:N", 6);
  GateParseRecord r = MakeRecord("001:5_12_BI_3:N", 6, polled);
  ASSERT_EQ(SingleAddressParser(model, r, Env()), 0);
  EXPECT_EQ(model.Station(1, 5)->mfas[12].typeA, 117);
  EXPECT_EQ(model.Station(1, 5)->mfas[12].polledOnly, 0u);
  (void)plain;
}

}  // namespace
}  // namespace ey36_test
