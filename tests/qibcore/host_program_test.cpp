// The qibcore program with the test driver: configuration errors, a run
// with cold start, parse, scans, a write and the end on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qibcore_test::ChildProcess;

constexpr auto kDeadline = 20s;

class QibcoreHostProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qibcore_host_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }
  std::string DefLine(int slot) {
    return std::to_string(slot) + " Test " + QIBCORE_TEST_DRIVER + " NUL 9600 8 0 2 300 0\n";
  }
  std::vector<std::string> Log(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "testdrv%02d.log", slot);
    std::ifstream in(dir_ / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> args{QIBCORE_HOST_PROGRAM, "--data", dir_.string(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  static size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == line) return i;
    return lines.size();
  }
  fs::path dir_;
};

TEST_F(QibcoreHostProgramTest, BrokenConfigurationStartsNothing) {
  struct Case {
    std::string defs, gates, error;
  } cases[] = {
      {DefLine(1) + "2 T EY36LINK NUL 19200 8 0 9 300 1\n", "",
       "error: qibcore.def:2: parity code '9' is not 0 to 4"},
      {DefLine(1), "1 AI3 0 - 20 1\n\n2 AI4 0 - 20 1\n",
       "error: qibcore.gates:3: driver 2 is not defined in qibcore.def"},
      {DefLine(1), "1 AI3 0 - 20\n",
       "error: qibcore.gates:1: expected 6 or 7 fields (driver address type scale scan block "
       "[name]), found 5"},
      {"3 T NOSUCHDRV NUL 19200 8 0 0 300 1\n", "",
       "error: qibcore.def:1: driver library 'NOSUCHDRV' not found (looked for libnosuchdrv.so)"},
      {"# nothing\n", "", "error: qibcore.def: no driver is defined"},
  };
  for (const auto& c : cases) {
    Write("qibcore.def", c.defs);
    fs::remove(dir_ / "qibcore.gates");
    if (!c.gates.empty()) Write("qibcore.gates", c.gates);
    ChildProcess host(Args({"--no-input"}));
    EXPECT_EQ(host.WaitForExit(kDeadline), 2) << c.error;
    EXPECT_NE(host.Err().find(c.error + "\n"), std::string::npos) << host.Err();
    EXPECT_NE(host.Err().find("nothing started"), std::string::npos);
    EXPECT_TRUE(Log(1).empty()) << "no driver was loaded";
  }
}

TEST_F(QibcoreHostProgramTest, MissingDefinitionsFile) {
  ChildProcess host(Args({"--no-input"}));
  EXPECT_EQ(host.WaitForExit(kDeadline), 2);
  EXPECT_NE(host.Err().find("error: qibcore.def: cannot be read"), std::string::npos) << host.Err();
}

TEST_F(QibcoreHostProgramTest, RunScansWritesAndEndsOnSigterm) {
  Write("qibcore.def", "# the test driver\n" + DefLine(1));
  Write("qibcore.gates",
        "1 STATE 0 - 0 1\n"
        "1 AI3 0 0:100:0:10 20 1\n"
        "1 W1 0 - 20 1\n"
        "1 T2 7 - 20 1\n"
        "1 BAD1 0 - 20 1\n"
        "1 AI7 1 - 0 4 block\n");
  ChildProcess host(Args({}));
  ASSERT_TRUE(host.WaitForLine("value 1 STATE 1", kDeadline)) << host.Out() << host.Err();
  ASSERT_TRUE(host.WaitForLine("value 1 AI3 3", kDeadline)) << host.Out() << host.Err();
  ASSERT_TRUE(host.WaitForLine("value 1 T2 text2", kDeadline)) << host.Out() << host.Err();
  host.Send("write 1 W1 5\n");
  ASSERT_TRUE(host.WaitForLine("write 1 W1 rc 0", kDeadline)) << host.Out() << host.Err();
  ASSERT_TRUE(host.WaitForLine("value 1 W1 5", kDeadline)) << host.Out() << host.Err();
  host.Send("write 1 W1 70000\n");
  ASSERT_TRUE(host.WaitForLine("write 1 W1 rc 1 ('70000' does not fit the gate)", kDeadline))
      << host.Out();
  host.Send("read 1 AI7\n");
  ASSERT_TRUE(host.WaitForLine("value 1 AI7 70", kDeadline)) << host.Out() << host.Err();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  EXPECT_NE(host.Err().find("32 TESTDRV01: ColdStart() done\n"), std::string::npos) << host.Err();
  EXPECT_NE(host.Err().find("parse failed: driver 1 address 'BAD1' rc 1"), std::string::npos);

  const auto log = Log(1);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "coldstart port=NUL use=0 timeout=300 baud=9600 bits=8 stop=0 parity=2");
  const std::vector<std::string> parses = {
      "parse 3 STATE gate=1 type=0 len=1", "parse 3 AI3 gate=2 type=0 len=1",
      "parse 3 W1 gate=3 type=0 len=1",    "parse 3 T2 gate=4 type=7 len=1",
      "parse 3 BAD1 gate=5 type=0 len=1",  "parse 4 AI7 gate=6 type=1 len=4",
  };
  // the driver's waiter threads log on their own time; only these orders hold
  const std::vector<std::vector<std::string>> orders = {
      {parses.back(), "parse-completed 1", "endvpi saw-end=1", "closecom"},
      {parses.back(), "write 7 W1 bytes=0000050000000000 host=3", "read 6 AI7 count=4 host=6",
       "end-order", "endvpi saw-end=1", "closecom"},
  };
  for (size_t i = 0; i < parses.size(); ++i) EXPECT_EQ(log.at(i + 1), parses[i]);
  for (const auto& order : orders) {
    size_t at = 0;
    for (const auto& line : order) {
      const size_t found = IndexOf(log, line);
      ASSERT_LT(found, log.size()) << "missing: " << line;
      EXPECT_GE(found, at) << "out of order: " << line;
      at = found;
    }
  }
  EXPECT_EQ(log.back(), "closecom");
  EXPECT_EQ(IndexOf(log, "write 7 W1 bytes=0000000000000000 host=3"), log.size())
      << "a refused value is never written";
  EXPECT_EQ(IndexOf(log, "read 5 BAD1 count=1 host=5"), log.size()) << "unparsed gate read";
  EXPECT_EQ(IndexOf(log, "read 5 STATE count=1 host=1"), log.size()) << "scan period 0";
}

TEST_F(QibcoreHostProgramTest, OneShotCommandsFromTheArguments) {
  Write("qibcore.def", DefLine(2));
  Write("qibcore.gates", "2 W4 5 - 0 1\n2 !0 7 - 0 1\n");
  ChildProcess host(Args({"--no-input", "write", "2", "W4", "70000", ";", "write", "2", "!0",
                          "ST 5", ";", "read", "2", "W4", ";", "quit"}));
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  const auto out = host.OutLines();
  EXPECT_LT(IndexOf(out, "write 2 W4 rc 0"), out.size()) << host.Out();
  EXPECT_LT(IndexOf(out, "value 2 W4 70000"), out.size()) << host.Out();
  const auto log = Log(2);
  EXPECT_LT(IndexOf(log, "write 7 W4 bytes=7011010000000000 host=1"), log.size());
  EXPECT_LT(IndexOf(log, "write 7 !0 bytes=5354203500000000 host=2"), log.size());
  EXPECT_EQ(log.back(), "closecom");
  EXPECT_LT(IndexOf(log, "endvpi saw-end=1"), log.size());
}

TEST_F(QibcoreHostProgramTest, EndsBySignalOrByItself) {
  Write("qibcore.def", DefLine(1));
  Write("qibcore.gates", "1 STATE 0 - 0 1\n");
  struct Case {
    int signal;
    std::vector<std::string> args;
  } cases[] = {{SIGINT, {}}, {SIGTERM, {"--no-input"}}, {0, {"--no-input", "--run-for", "0.2"}}};
  for (const auto& c : cases) {
    fs::remove(dir_ / "testdrv01.log");
    ChildProcess host(Args(c.args));
    ASSERT_TRUE(host.WaitForLine("value 1 STATE 1", kDeadline)) << host.Err();
    if (c.signal != 0) host.Signal(c.signal);
    EXPECT_EQ(host.WaitForExit(kDeadline), 0) << c.signal << host.Err();
    const auto log = Log(1);
    ASSERT_GE(log.size(), 3u);
    EXPECT_LT(IndexOf(log, "end-order"), log.size() - 2);
    EXPECT_EQ(log[log.size() - 2], "endvpi saw-end=1");
    EXPECT_EQ(log.back(), "closecom");
  }
}

TEST_F(QibcoreHostProgramTest, EndOfInputEnds) {
  Write("qibcore.def", DefLine(1));
  ChildProcess host(Args({}));
  host.Send("show\n");
  host.CloseInput();
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  EXPECT_NE(host.Out().find("client 1 'TESTDRV_No_01' driver 1\n"), std::string::npos)
      << host.Out();
  EXPECT_EQ(Log(1).back(), "closecom");
}

}  // namespace
