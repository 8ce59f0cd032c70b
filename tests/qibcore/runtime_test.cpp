// The runtime's C calls over a gate database the test fills.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qibcore.h"
#include "qibcore_host.hpp"

namespace {

namespace fs = std::filesystem;

// Base fixture: each test starts on a database cleared by Reset with a fresh client id in client_,
// fills it through the qibhost calls, and checks what the Qib C calls give back. Reset runs again
// afterwards, so gates defined by one test do not reach the next.
class QibcoreRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qibhost::Reset();
    // A fatal failure here makes gtest skip the test body, so no test runs with a client id that
    // was not handed out.
    ASSERT_EQ(QibMkClient("TEST", 1, 0, &client_), QIB_OK);
  }
  void TearDown() override {
    qibhost::Reset();
    // The environment belongs to the whole process; a directory left set would steer later tests
    // that expect the fallback.
    unsetenv("QIBCORE_DATA_DIR");
  }
  // Returns the new gate's id, or 0 when the definition is refused. The default scale leaves raw
  // and engineering values equal.
  uint32_t Define(uint32_t driver, const std::string& address, uint32_t type,
                  qibhost::Scale scale = {}) {
    qibhost::GateSpec spec;
    spec.driverNumber = driver;
    spec.address = address;
    spec.gateType = type;
    spec.scale = scale;
    return qibhost::DefineGate(spec);
  }
  QibClientId client_ = 0;
};

TEST_F(QibcoreRuntimeTest, AddressTextLookupIsPerDriverNumberAndUnknownTextIsFive) {
  const uint32_t a1 = Define(1, "$ALARM", 5);
  const uint32_t a2 = Define(2, "$ALARM", 5);
  ASSERT_NE(a1, 0u);
  ASSERT_NE(a2, 0u);
  EXPECT_NE(a1, a2);
  EXPECT_EQ(Define(1, "$ALARM", 5), 0u) << "an address is defined once per driver number";
  uint32_t id = 0;
  EXPECT_EQ(QibGetGateIdByAddressStr(client_, 2, "$ALARM", &id), QIB_OK);
  EXPECT_EQ(id, a2);
  // Text is matched by exact case, so "$alarm" misses. Driver number 3 has no gates at all and
  // gives the same status.
  EXPECT_EQ(QibGetGateIdByAddressStr(client_, 1, "$alarm", &id), QIB_ERR_NOT_FOUND);
  EXPECT_EQ(QibGetGateIdByAddressStr(client_, 3, "$ALARM", &id), QIB_ERR_NOT_FOUND);
  uint32_t count = 0;
  EXPECT_EQ(QibGetGateCount(client_, 0, 0, &count, 0), QIB_OK);
  // Two, not three: the refused duplicate left nothing behind.
  EXPECT_EQ(count, 2u);
}

// The lookup takes a driver index, which is one less than the driver number used in Define: gates
// of driver 3 are found under index 2, those of driver 4 under index 3.
TEST_F(QibcoreRuntimeTest, AddressWordLookupUsesDriverIndexAndLetter) {
  const uint32_t byte = Define(3, "012H05", 1);
  const uint32_t bit3 = Define(3, "012H053", 6);
  const uint32_t other = Define(4, "012H05", 1);
  // The first four words are what the lookup compares: 12, 'H', 5 and the bit, with -1 for an
  // address that names no bit. A byte and a bit inside it are therefore separate gates.
  ASSERT_TRUE(qibhost::RecordAddressWords(byte, {12, 'H', 5, -1, 8}));
  ASSERT_TRUE(qibhost::RecordAddressWords(bit3, {12, 'H', 5, 3, 8}));
  ASSERT_TRUE(qibhost::RecordAddressWords(other, {12, 'H', 5, -1, 8}));
  struct Case {
    uint32_t driverIndex;
    char letter;
    int32_t bit;
    QibStatus rc;
    uint32_t id;
  } cases[] = {
      {2, 'H', -1, QIB_OK, byte},        {2, 'H', 3, QIB_OK, bit3},
      {3, 'H', -1, QIB_OK, other},       {2, 'Y', -1, QIB_ERR_NOT_FOUND, 0},
      {2, 'H', 4, QIB_ERR_NOT_FOUND, 0}, {0, 'H', -1, QIB_ERR_NOT_FOUND, 0},
  };
  for (const auto& c : cases) {
    uint32_t id = 0;
    EXPECT_EQ(QibGetGateIdByAddress(client_, c.driverIndex, 12, c.letter, 5, c.bit, &id), c.rc)
        << c.driverIndex << c.letter << c.bit;
    // The id column is only a filler 0 in the rows that expect no match, so it is compared on
    // success alone.
    if (c.rc == QIB_OK) {
      EXPECT_EQ(id, c.id);
    }
  }
  // a gate never parsed is found only by its text
  const uint32_t unparsed = Define(3, "012H06", 1);
  uint32_t id = 0;
  EXPECT_EQ(QibGetGateIdByAddress(client_, 2, 12, 'H', 6, -1, &id), QIB_ERR_NOT_FOUND);
  EXPECT_EQ(QibGetGateIdByAddressStr(client_, 3, "012H06", &id), QIB_OK);
  EXPECT_EQ(id, unparsed);
}

// One row of a conversion table, read in both directions: QibCook turns raw into value, QibUnCook
// turns value into raw.
struct CookCase {
  uint32_t gateType;
  qibhost::Scale scale;
  uint32_t raw;
  double value;
};

TEST_F(QibcoreRuntimeTest, CookReadsSixteenBitsFromTheUpperHalfAndThirtyTwoWhole) {
  // The scale is raw low, raw high, engineering low, engineering high. Raw 0x07D00000 carries 2000
  // in its upper half; on 0..4000 to 0..100 that is 50. 0xFF9C is -100 as a signed word, the low
  // end of -100..100, so it gives 0. For type 4 the whole word counts: 250 on 0..1000 to -50..50
  // is -25.
  const CookCase cases[] = {
      {0, {}, 0x12340000u, 0x1234},
      {0, {}, 0xFFFF0000u, 65535},
      {0, {}, 0x0000FFFFu, 0},  // the lower half is not the value
      {1, {}, 0xFFFF0000u, -1},
      {1, {}, 0x80000000u, -32768},
      {2, {}, 0x80000000u, 32768},
      {3, {}, 0x3FC00000u, 1.5},  // bits of a 32-bit float
      {3, {}, 0xC0200000u, -2.5},
      {4, {}, 0xFFFFFFFEu, -2},
      {5, {}, 0xFFFFFFFEu, 4294967294.0},
      {6, {}, 0x00010005u, 1},  // bit in bit 16, the byte below
      {6, {}, 0x00000005u, 0},
      {0, {0, 4000, 0, 100}, 0x07D00000u, 50},
      {1, {-100, 100, 0, 10}, 0xFF9C0000u, 0},
      {4, {0, 1000, -50, 50}, 250, -25},
      {3, {0, 10, 0, 100}, 0x3F800000u, 10},
      {6, {0, 10, 0, 100}, 0x00010000u, 1},  // digital is never scaled
  };
  // The loop variable must stay a reference into the array: its distance from the start is the row
  // number, which names the gate and the failing case.
  for (const auto& c : cases) {
    // Addresses G0, G1 and so on differ per row because a repeated address under one driver number
    // would be refused and give id 0.
    const uint32_t id =
        Define(1, std::string("G").append(std::to_string(&c - cases)), c.gateType, c.scale);
    // No row expects -999, so a call that reports QIB_OK without writing the value is caught.
    double v = -999;
    EXPECT_EQ(QibCook(client_, id, c.raw, &v), QIB_OK) << "case " << (&c - cases);
    EXPECT_DOUBLE_EQ(v, c.value) << "case " << (&c - cases);
  }
}

TEST_F(QibcoreRuntimeTest, UnCookGivesTheRawFormBack) {
  // Scaling is undone before the value is packed: 50 on 0..100 goes back to 2000, stored as
  // 0x07D00000. 4.6 rounds to 5 rather than being cut to 4. For type 6 a nonzero value such as 7
  // becomes the single bit 16.
  const CookCase cases[] = {
      {0, {}, 0x12340000u, 0x1234},
      {0, {}, 0x00050000u, 4.6},  // rounded
      {1, {}, 0xFFFF0000u, -1},
      {1, {}, 0x80000000u, -32768},
      {2, {}, 0xFFFF0000u, 65535},
      {3, {}, 0x3FC00000u, 1.5},
      {4, {}, 0xFFFFFFFEu, -2},
      {5, {}, 0xFFFFFFFFu, 4294967295.0},
      {6, {}, 0x00010000u, 7},
      {6, {}, 0x00000000u, 0},
      {0, {0, 4000, 0, 100}, 0x07D00000u, 50},
      {4, {0, 1000, -50, 50}, 250, -25},
  };
  for (const auto& c : cases) {
    const uint32_t id =
        Define(1, std::string("G").append(std::to_string(&c - cases)), c.gateType, c.scale);
    uint32_t raw = 0xDEADBEEF;
    EXPECT_EQ(QibUnCook(client_, id, c.value, &raw), QIB_OK) << "case " << (&c - cases);
    // All 32 bits are compared, so the 16-bit types must also leave the lower half zero.
    EXPECT_EQ(raw, c.raw) << std::hex << "case " << (&c - cases);
  }
}

TEST_F(QibcoreRuntimeTest, UnCookRefusesValuesTheGateCannotCarry) {
  // Each number lies outside what its type holds: 65536 is one past an unsigned word, 32768 and
  // -32769 one past either end of a signed word, 3e9 above 2147483647, and 1e39 above the largest
  // 32-bit float, about 3.4e38. NaN has no integer form. Type 7 holds text, so there the gate is
  // refused, not the value.
  struct Case {
    uint32_t gateType;
    double value;
    QibStatus rc;
  } cases[] = {
      {0, 65536, QIB_ERR_BAD_ARGUMENT}, {0, -1, QIB_ERR_BAD_ARGUMENT},
      {1, 32768, QIB_ERR_BAD_ARGUMENT}, {1, -32769, QIB_ERR_BAD_ARGUMENT},
      {4, 3e9, QIB_ERR_BAD_ARGUMENT},   {5, -1, QIB_ERR_BAD_ARGUMENT},
      {3, 1e39, QIB_ERR_BAD_ARGUMENT},  {0, NAN, QIB_ERR_BAD_ARGUMENT},
      {7, 1, QIB_ERR_BAD_GATE},
  };
  for (const auto& c : cases) {
    const uint32_t id = Define(1, std::string("G").append(std::to_string(&c - cases)), c.gateType);
    uint32_t raw = 0x5A5A5A5A;
    EXPECT_EQ(QibUnCook(client_, id, c.value, &raw), c.rc) << "case " << (&c - cases);
    EXPECT_EQ(raw, 0x5A5A5A5Au) << "raw untouched on failure";
  }
  uint32_t raw = 0;
  double v = 0;
  EXPECT_EQ(QibUnCook(client_, 999, 1, &raw), QIB_ERR_BAD_GATE);
  EXPECT_EQ(QibCook(client_, 999, 0, &v), QIB_ERR_BAD_GATE);
  const uint32_t f = Define(1, "F", 3);
  // 0x7FC00000 is a NaN bit pattern; it is refused on the way in as well, so cooking does not pass
  // a NaN on as a good value.
  EXPECT_EQ(QibCook(client_, f, 0x7FC00000u, &v), QIB_ERR_BAD_ARGUMENT) << "NaN raw float";
}

TEST_F(QibcoreRuntimeTest, ValuesTextsAndFlags) {
  const uint32_t analog = Define(1, "AI", 3);
  const uint32_t text = Define(1, "!0", 7);
  double v = -1;
  EXPECT_EQ(QibGetGateVal(client_, QIB_VAL_ENG, analog, &v, 0, 0), QIB_OK);
  EXPECT_EQ(v, 0) << "a gate without a value reads 0";
  EXPECT_EQ(QibPutGateVal(client_, analog, 2, 21.5, 1000, 0), QIB_OK);
  EXPECT_EQ(qibhost::Gate(analog)->timeStamp, 1000);
  // This gate has no scale, so both kinds must read the same 21.5.
  for (int32_t kind : {QIB_VAL_RAW, QIB_VAL_ENG}) {
    EXPECT_EQ(QibGetGateVal(client_, kind, analog, &v, 0, 0), QIB_OK);
    EXPECT_EQ(v, 21.5);
  }
  EXPECT_EQ(QibGetGateVal(client_, 3, analog, &v, 0, 0), QIB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QibPutGateVal(client_, analog, 2, 1, 0, 0), QIB_OK);
  EXPECT_GT(qibhost::Gate(analog)->timeStamp, 1000) << "time stamp 0 means now";
  EXPECT_EQ(QibPutGateVal(client_, 77, 2, 1, 0, 0), QIB_ERR_BAD_GATE);
  // A text gate refuses a number with the same status as an id that does not exist.
  EXPECT_EQ(QibPutGateVal(client_, text, 2, 1, 0, 0), QIB_ERR_BAD_GATE);

  EXPECT_EQ(QibPutGateStr(client_, text, 2, "ST12"), QIB_OK);
  char buffer[8];
  // Filling with 'x' first means the terminator found by the string comparison must have been
  // written by the call.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(QibGetGateStr(client_, 16, text, buffer, sizeof buffer), QIB_OK);
  EXPECT_STREQ(buffer, "ST12");
  EXPECT_EQ(QibPutGateStr(client_, text, 2, "a text longer than eight"), QIB_OK);
  char small[5];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(QibGetGateStr(client_, 16, text, small, sizeof small), QIB_OK);
  // The size counts the terminator: five bytes hold "a te" and the zero. Building the string with
  // an explicit length keeps that zero in the comparison.
  EXPECT_EQ(std::string(small, sizeof small), std::string("a te\0", 5)) << "cut, never overrun";
  EXPECT_EQ(QibGetGateStr(client_, 16, text, small, 0), QIB_ERR_BAD_ARGUMENT);

  EXPECT_EQ(QibSetGateFlag(client_, analog, 1, 1), QIB_OK);
  EXPECT_TRUE(qibhost::Flag(analog, 1));
  // Flags are kept separately by number; setting 1 leaves 0 clear.
  EXPECT_FALSE(qibhost::Flag(analog, 0));
  EXPECT_EQ(QibSetGateFlag(client_, analog, 1, 0), QIB_OK);
  EXPECT_FALSE(qibhost::Flag(analog, 1));
  EXPECT_EQ(QibSetGateFlag(client_, analog, 32, 1), QIB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QibSetGateFlag(client_, 99, 1, 1), QIB_ERR_BAD_GATE);
}

TEST_F(QibcoreRuntimeTest, GateDefinitionRecord) {
  qibhost::GateSpec spec;
  spec.driverNumber = 2;
  spec.address = "001:5_12_AI";
  spec.gateType = 3;
  spec.scale = {0, 10, 0, 100};
  spec.scanPeriodMs = 1500;
  spec.name = "boiler";
  const uint32_t id = qibhost::DefineGate(spec);
  QibGateDef def;
  // The record starts as 0xAB bytes, so a field the call fails to fill does not pass as a
  // plausible zero.
  std::memset(&def, 0xAB, sizeof def);
  ASSERT_EQ(QibGetGateDef(client_, id, &def), QIB_OK);
  EXPECT_EQ(def.gateId, id);
  EXPECT_EQ(def.driverNumber, 2u);
  EXPECT_EQ(def.gateType, 3u);
  EXPECT_STREQ(def.address, "001:5_12_AI");
  EXPECT_STREQ(def.name, "boiler");
  EXPECT_EQ(def.rawHigh, 10);
  EXPECT_EQ(def.engHigh, 100);
  EXPECT_EQ(def.scanPeriodMs, 1500u);
  EXPECT_EQ(QibGetGateDef(client_, 0, &def), QIB_ERR_BAD_GATE);
  // A new address is needed because the old one is already taken under this driver number.
  spec.address = "no name";
  spec.name.clear();
  // The comma operator runs the lookup first and then yields def.name. A gate defined without a
  // name reports its address as the name.
  EXPECT_STREQ((QibGetGateDef(client_, qibhost::DefineGate(spec), &def), def.name), "no name");
}

TEST_F(QibcoreRuntimeTest, CommunicationMarksPerDriverAndStation) {
  int32_t status = -1;
  EXPECT_EQ(QibGetPlcCommStatus(client_, 1, 7, &status), QIB_OK);
  EXPECT_EQ(status, 0) << "working until marked";
  EXPECT_EQ(QibSetPlcCommStatus(client_, 1, 7, 1, 1), QIB_OK);
  EXPECT_EQ(QibGetPlcCommStatus(client_, 1, 7, &status), QIB_OK);
  EXPECT_EQ(status, 1);
  // The mark belongs to the pair of driver and station: changing either half, here 2/7 and then
  // 1/8, still reads as working.
  EXPECT_EQ(QibGetPlcCommStatus(client_, 2, 7, &status), QIB_OK);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(QibGetPlcCommStatus(client_, 1, 8, &status), QIB_OK);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(QibSetPlcCommStatus(client_, 1, 7, 1, 0), QIB_OK);
  EXPECT_EQ(qibhost::CommStatus(1, 7), 0);
  EXPECT_EQ(QibSetPlcCommStatus(client_, 1, 7, 1, 2), QIB_ERR_BAD_ARGUMENT);
}

TEST_F(QibcoreRuntimeTest, ConfigurationLineProblemsAreTakenPerDriverNumberInTheirOrder) {
  EXPECT_EQ(QibConfigLineProblem(3, "vpiS3603.int", 7), QIB_OK);
  EXPECT_EQ(QibConfigLineProblem(4, "vpiS2N04.int", 2), QIB_OK);
  EXPECT_EQ(QibConfigLineProblem(3, "vpiS3603.int", 9), QIB_OK);
  EXPECT_EQ(QibConfigLineProblem(3, nullptr, 1), QIB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QibConfigLineProblem(0, "x.int", 1), QIB_ERR_BAD_ARGUMENT);
  // Taking the entries of driver 3 leaves those of driver 4 in place. The size of 2 also shows
  // that the refused calls above recorded nothing, and it guards the indexing below.
  auto three = qibhost::TakeConfigLineProblems(3);
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0].fileName, "vpiS3603.int");
  EXPECT_EQ(three[0].line, 7u);
  EXPECT_EQ(three[1].line, 9u);
  EXPECT_TRUE(qibhost::TakeConfigLineProblems(3).empty()) << "taken once";
  auto four = qibhost::TakeConfigLineProblems(4);
  ASSERT_EQ(four.size(), 1u);
  EXPECT_EQ(four[0].fileName, "vpiS2N04.int");
  EXPECT_EQ(four[0].line, 2u);
}

TEST_F(QibcoreRuntimeTest, ConfigurationFilesAreTakenPerDriverNumberEachOnce) {
  EXPECT_EQ(QibConfigFile(3, "vpiS3603.int"), QIB_OK);
  // A repeated file name is accepted but kept once, unlike line problems, where the same file may
  // appear again with another line.
  EXPECT_EQ(QibConfigFile(3, "vpiS3603.int"), QIB_OK);
  EXPECT_EQ(QibConfigFile(5, "vpiS2N05.int"), QIB_OK);
  EXPECT_EQ(QibConfigFile(3, ""), QIB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QibConfigFile(3, nullptr), QIB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(QibConfigFile(0, "x.int"), QIB_ERR_BAD_ARGUMENT);
  EXPECT_EQ(qibhost::TakeConfigFiles(3), std::vector<std::string>{"vpiS3603.int"});
  EXPECT_TRUE(qibhost::TakeConfigFiles(3).empty()) << "taken once";
  EXPECT_EQ(qibhost::TakeConfigFiles(5), std::vector<std::string>{"vpiS2N05.int"});
}

TEST_F(QibcoreRuntimeTest, DataDirectoryFromTheEnvironmentOrTheCurrentDirectory) {
  char buffer[260];
  setenv("QIBCORE_DATA_DIR", "/srv/qib", 1);
  EXPECT_EQ(QibGetFilePathSufix(4, buffer, sizeof buffer), QIB_OK);
  // The closing slash is added when the variable lacks it and not doubled when it is there.
  EXPECT_STREQ(buffer, "/srv/qib/");
  setenv("QIBCORE_DATA_DIR", "/srv/qib/", 1);
  EXPECT_EQ(QibGetFilePathSufix(4, buffer, 0), QIB_OK) << "size 0: a 260-character buffer";
  EXPECT_STREQ(buffer, "/srv/qib/");
  // "/srv/qib/" is nine characters, so with the terminator ten bytes just fit and nine do not.
  char tight[10];
  EXPECT_EQ(QibGetFilePathSufix(4, tight, sizeof tight), QIB_OK);
  char tooSmall[9];
  std::memset(tooSmall, 'x', sizeof tooSmall);
  EXPECT_EQ(QibGetFilePathSufix(4, tooSmall, sizeof tooSmall), QIB_ERR_FULL);
  EXPECT_EQ(tooSmall[0], 'x') << "a cut path is never handed out";
  EXPECT_EQ(QibGetFilePathSufix(3, buffer, sizeof buffer), QIB_ERR_BAD_ARGUMENT);
  unsetenv("QIBCORE_DATA_DIR");
  EXPECT_EQ(QibGetFilePathSufix(4, buffer, sizeof buffer), QIB_OK);
  EXPECT_EQ(std::string(buffer), fs::current_path().string() + "/");
}

TEST_F(QibcoreRuntimeTest, ErrChannelDefaultsToStderrAndCanBeSunk) {
  ::testing::internal::CaptureStderr();
  // This must come before a sink is set, as the default output is what is being captured: channel,
  // space, text, newline.
  QibErr(32, "VPIS3601: hello");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "32 VPIS3601: hello\n");
  std::vector<std::pair<int32_t, std::string>> seen;
  // The sink gets a view of the text; emplace_back copies it into a string, so the entries stay
  // valid after the call returns.
  qibhost::SetErrSink([&](int32_t c, std::string_view t) { seen.emplace_back(c, t); });
  QibErr(64, "x");
  // A null text reaches the sink as an empty string.
  QibErr(0, nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<int32_t, std::string>{64, "x"}));
  EXPECT_EQ(seen[1], (std::pair<int32_t, std::string>{0, ""}));
}

TEST_F(QibcoreRuntimeTest, ChangeListenerSeesOnlyChanges) {
  const uint32_t id = Define(1, "AI", 0);
  const uint32_t text = Define(1, "!0", 7);
  std::vector<std::string> seen;
  qibhost::SetChangeListener([&](const qibhost::GateChange& c) {
    seen.push_back(c.address + "=" + (c.isText ? c.text : std::to_string(int(c.value))));
  });
  QibPutGateVal(client_, id, 2, 5, 0, 0);
  // Time stamp 0 means now, so this put may carry a newer stamp, yet the same value is not
  // reported again.
  QibPutGateVal(client_, id, 2, 5, 0, 0);
  QibPutGateVal(client_, id, 2, 6, 0, 0);
  QibPutGateStr(client_, text, 2, "A");
  QibPutGateStr(client_, text, 2, "A");
  EXPECT_EQ(seen, (std::vector<std::string>{"AI=5", "AI=6", "!0=A"}));
}

class QibcoreVpiDefinitionsTest : public QibcoreRuntimeTest {
 protected:
  void SetUp() override {
    // The base part has to run first, since it resets the database and creates the client.
    QibcoreRuntimeTest::SetUp();
    // The process id and the test name keep runs in parallel from sharing a directory.
    dir_ = fs::temp_directory_path() /
           ("qibcore_defs_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    setenv("QIBCORE_DATA_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    QibcoreRuntimeTest::TearDown();
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next call reads it. A second call replaces the content.
  void WriteDefs(const std::string& text) { std::ofstream(dir_ / "qibcore.def") << text; }
  fs::path dir_;
};

TEST_F(QibcoreVpiDefinitionsTest, RecordsOfConfiguredSlots) {
  WriteDefs(
      "# slot title library port baud bits stop parity timeout use\n"
      "1 \"Line one\" EY36LINK /dev/ttyS0 19200 8 0 0 300 1\n"
      "\n"
      "  # spare slots\n"
      "4 ABCDEFGHIJKLMNO EY24LINK NUL 19200 7 1 3 500 0\r\n");
  EXPECT_EQ(QibQib2ReadVpiDefFile(client_), QIB_OK);
  std::array<unsigned char, QIB_VPI_DATA_SIZE> record;
  record.fill(0xEE);
  // The first byte carries the same slot number as the argument; the call leaves it in place.
  record[0] = 0;
  ASSERT_EQ(QibQib2GetVpiData(client_, 0, record.data()), QIB_OK);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[1], 0xEE) << "bytes before the title stay the caller's";
  // The title takes 16 bytes from offset 4, padded with zeros, and the library name follows at
  // offset 20.
  EXPECT_EQ(std::memcmp(record.data() + 4, "Line one\0\0\0\0\0\0\0\0", 16), 0);
  EXPECT_EQ(std::memcmp(record.data() + 20, "EY36LINK\0", 9), 0);
  EXPECT_EQ(record[159], 0);
  record.fill(0xEE);
  record[0] = 3;
  ASSERT_EQ(QibQib2GetVpiData(client_, 3, record.data()), QIB_OK);
  // Fifteen letters and the terminator fill the title field exactly.
  EXPECT_EQ(std::memcmp(record.data() + 4, "ABCDEFGHIJKLMNO\0", 16), 0);
  EXPECT_EQ(std::memcmp(record.data() + 20, "EY24LINK\0", 9), 0);
  for (uint32_t slot : {1u, 2u, 31u, 32u})
    EXPECT_NE(QibQib2GetVpiData(client_, slot, record.data()), QIB_OK) << slot;
}

TEST_F(QibcoreVpiDefinitionsTest, BrokenOrMissingFileConfiguresNothing) {
  std::vector<std::string> seen;
  qibhost::SetErrSink([&](int32_t, std::string_view t) { seen.emplace_back(t); });
  std::array<unsigned char, QIB_VPI_DATA_SIZE> record{};
  EXPECT_EQ(QibQib2ReadVpiDefFile(client_), QIB_ERR_IO);
  EXPECT_NE(QibQib2GetVpiData(client_, 0, record.data()), QIB_OK);
  WriteDefs(
      "1 One EY36LINK COM1 19200 8 0 0 300 1\n"
      "2 Two EY24LINK COM2 19200 9 0 0 300 1\n");
  EXPECT_NE(QibQib2ReadVpiDefFile(client_), QIB_OK);
  EXPECT_NE(QibQib2GetVpiData(client_, 0, record.data()), QIB_OK);
  // One message in total: neither the missing file nor the failed queries add one of their own.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("qibcore.def:2: byte size '9'"), std::string::npos) << seen[0];
}

// No explicit read is made here; the query itself loads the definitions, so the file must be
// written before it. Slot 2 in the file is slot 1 in the query.
TEST_F(QibcoreVpiDefinitionsTest, FirstQueryLoadsTheFile) {
  WriteDefs("2 Two EY24LINK COM2 19200 7 1 3 500 1\n");
  std::array<unsigned char, QIB_VPI_DATA_SIZE> record{};
  record[0] = 1;
  EXPECT_EQ(QibQib2GetVpiData(client_, 1, record.data()), QIB_OK);
  EXPECT_STREQ(reinterpret_cast<char*>(record.data() + 4), "Two");
}

}  // namespace
