// The qibcore program with the test driver: configuration errors, a run
// with cold start, parse, scans, a write and the end on SIGTERM; broken
// set-ups with their exit statuses, the check, the notification socket,
// SIGHUP and drivers that start late.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "notify_socket.h"
#include "wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qibcore_test::ChildProcess;
using testing_support::NotifySocket;

// Upper limit for a single wait on the child. SigtermIsNotKeptBehindPipedCommands needs it well
// below 60 s, the time its queued reads would take; a larger value would let that test pass
// without showing anything.
constexpr auto kDeadline = 20s;

// Each test writes configuration files into its own data directory, runs the real program on it as
// a child process, and judges it by exit status, output and the log that the test driver leaves in
// that directory.
class QibcoreHostProgramTest : public ::testing::Test {
 protected:
  // Process id and test name keep parallel runs apart. Removing the directory first clears what a
  // killed run with the same process id may have left.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qibcore_host_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    fs::remove_all(Elsewhere());
  }
  // A directory beside the data directory, for what a run must not put into it.
  fs::path Elsewhere() const { return dir_.string() + "_elsewhere"; }

  // Opening truncates, so a second call replaces the file. The temporary stream closes at the end
  // of the statement, so the text is written out before the test starts a program or sends SIGHUP.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
  }
  // The values come back in the driver's cold start record: for slot 1 "port=NUL use=0 timeout=300
  // baud=9600 bits=8 stop=0 parity=2".
  std::string DefLine(int slot) {
    return std::to_string(slot) + " Test " + QIBCORE_TEST_DRIVER + " NUL 9600 8 0 2 300 0\n";
  }
  std::vector<std::string> Log(int slot) { return Log(slot, dir_); }
  // The file is read afresh on each call, so polling sees new lines. A missing file gives an empty
  // list, which tests take as proof that the driver never started.
  static std::vector<std::string> Log(int slot, const fs::path& dir) {
    char name[32];
    std::snprintf(name, sizeof name, "testdrv%02d.log", slot);
    std::ifstream in(dir / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The extra arguments go last because commands must follow the options: what comes after a
  // command word belongs to the command.
  std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> args{QIBCORE_HOST_PROGRAM, "--data", dir_.string(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // What a directory holds, name by name: the bytes and last-write time of each file, and its own
  // time, which a file made and removed again moves.
  static std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    const auto time = [](const fs::path& p) {
      return " @" + std::to_string(fs::last_write_time(p).time_since_epoch().count());
    };
    // The directory itself is entered as ".", since the iterator yields only what is inside it.
    std::map<std::string, std::string> held{{".", time(dir)}};
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      std::string what = "directory";
      // A directory has no bytes to compare, so a fixed word stands for its content and its time
      // shows changes inside it.
      if (!entry.is_directory()) {
        std::ifstream in(entry.path(), std::ios::binary);
        what.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      held[fs::relative(entry.path(), dir).string()] = what + time(entry.path());
    }
    return held;
  }
  // Gives the first match, or lines.size() when there is none. Hence EXPECT_LT against the size
  // means "present" and EXPECT_EQ means "absent" throughout these tests.
  static size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == line) return i;
    return lines.size();
  }
  fs::path dir_;
};

// Status 78 goes with configuration text that cannot be accepted, 69 with a library or port that
// cannot be had. An empty gates or portMap text means that the file is not written.
TEST_F(QibcoreHostProgramTest, BrokenConfigurationStartsNothing) {
  const std::string ey36 = std::string("2 Plant ") + QIBCORE_EY36_DRIVER + " COM1 19200 8 0 0 100 1\n";
  struct Case {
    std::string defs, gates, portMap;
    int status;
    std::string error;
  } cases[] = {
      {DefLine(1) + "2 T EY36LINK NUL 19200 8 0 9 300 1\n", "", "", 78,
       "error: qibcore.def:2: parity code '9' is not 0 to 4"},
      {DefLine(1), "1 AI3 0 - 20 1\n\n2 AI4 0 - 20 1\n", "", 78,
       "error: qibcore.gates:3: driver 2 is not defined in qibcore.def"},
      {DefLine(1), "1 AI3 0 - 20\n", "", 78,
       "error: qibcore.gates:1: expected 6 or 7 fields (driver address type scale scan block "
       "[name]), found 5"},
      {"3 T NOSUCHDRV NUL 19200 8 0 0 300 1\n", "", "", 69,
       "error: qibcore.def:1: driver library 'NOSUCHDRV' not found (looked for libnosuchdrv.so)"},
      {"# nothing\n", "", "", 78, "error: qibcore.def: no driver is defined"},
      {DefLine(1), "", "COM1 /dev/ttyS0\n", 78, "error: ports.map:1: expected 'NAME = target'"},
      {DefLine(1), "", "# two\nCOM1 = NUL\ncom1 = /dev/ttyS1\n", 78,
       "error: ports.map:3: port 'com1' is mapped already on line 2"},
      {DefLine(1) + "4 T " + QIBCORE_RUNTIME + " NUL 9600 8 0 0 300 0\n", "", "", 69,
       std::string("error: driver 4 (") + QIBCORE_RUNTIME + ", qibcore.def:2): " +
           QIBCORE_RUNTIME + ": no VpiMain"},
      {ey36, "", "COM1 = " + (dir_ / "absent").string() + "\n", 69,
       std::string("error: driver 2 (") + QIBCORE_EY36_DRIVER +
           ", qibcore.def:1) did not start: cold start answered 2; port COM1 (" +
           (dir_ / "absent").string() + "): No such file or directory"},
  };
  for (const auto& c : cases) {
    Write("qibcore.def", c.defs);
    // Files from the previous case would otherwise add their own errors. The definitions need no
    // removal, as each case overwrites them.
    fs::remove(dir_ / "qibcore.gates");
    fs::remove(dir_ / "ports.map");
    if (!c.gates.empty()) Write("qibcore.gates", c.gates);
    if (!c.portMap.empty()) Write("ports.map", c.portMap);
    ChildProcess host(Args({}));
    EXPECT_EQ(host.WaitForExit(kDeadline), c.status) << c.error << "\n" << host.Err();
    EXPECT_NE(host.Err().find(c.error + "\n"), std::string::npos) << host.Err();
    // The program has two closing messages for a run that ends without drivers; either is
    // accepted, since the cases fail at different stages.
    EXPECT_TRUE(host.Err().find("nothing started") != std::string::npos ||
                host.Err().find("no driver is running") != std::string::npos)
        << host.Err();
    // Several cases define a valid driver 1 beside the faulty part. Its log must be missing all
    // the same: one bad line or unusable library keeps the good driver from starting too.
    EXPECT_TRUE(Log(1).empty()) << "no driver was loaded";
    EXPECT_FALSE(fs::exists(dir_ / "qibcore.pid")) << c.error;
  }
}

// A pseudo-terminal stands in for the serial port, and the test process plays the other program
// that holds it.
TEST_F(QibcoreHostProgramTest, PortHeldByAnotherProcess) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const fs::path link = dir_ / "tty";
  fs::create_symlink(::ttyname(slave), link);
  // An flock belongs to the open file description. The host opens the device anew through the link
  // and so meets this lock as a foreign one, which must make it give up with a message and not
  // wait.
  ASSERT_EQ(::flock(slave, LOCK_EX | LOCK_NB), 0);
  Write("qibcore.def", std::string("2 Plant ") + QIBCORE_EY36_DRIVER + " COM1 19200 8 0 0 100 1\n");
  Write("ports.map", "COM1 = " + link.string() + "\n");
  ChildProcess host(Args({}));
  EXPECT_EQ(host.WaitForExit(kDeadline), 69) << host.Err();
  // The message must give the link as written in ports.map, not the device behind it, so the
  // operator finds it again in the file.
  EXPECT_NE(host.Err().find("port COM1 (" + link.string() + "): held by another process"),
            std::string::npos)
      << host.Err();
  EXPECT_NE(host.Err().find("error: no driver is running, ending"), std::string::npos);
  ::close(slave);
  ::close(master);
}

// Unlike the definitions, the gates file may be missing: the host warns, runs without gates and
// ends with status 0.
TEST_F(QibcoreHostProgramTest, MissingGatesFileIsSaid) {
  Write("qibcore.def", DefLine(1));
  ChildProcess host(Args({"--run-for", "0.1"}));
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  EXPECT_NE(host.Err().find("warning: qibcore.gates: No such file or directory: no gates are "
                            "defined"),
            std::string::npos)
      << host.Err();
}

// Without definitions there is nothing to run, so here a missing file is an error and not a
// warning.
TEST_F(QibcoreHostProgramTest, MissingDefinitionsFile) {
  ChildProcess host(Args({}));
  EXPECT_EQ(host.WaitForExit(kDeadline), 78);
  EXPECT_NE(host.Err().find("error: qibcore.def: cannot be read"), std::string::npos) << host.Err();
}

TEST_F(QibcoreHostProgramTest, RunScansWritesAndEndsOnSigterm) {
  Write("qibcore.def", "# the test driver\n" + DefLine(1));
  // Each gate has its own part: STATE has scan period 0, AI3 is scaled, W1 is written to, T2
  // carries text, BAD1 is refused by the driver, and AI7 is a block of four that is read on
  // command only.
  Write("qibcore.gates",
        "1 STATE 0 - 0 1\n"
        "1 AI3 0 0:100:0:10 20 1\n"
        "1 W1 0 - 20 1\n"
        "1 T2 7 - 20 1\n"
        "1 BAD1 0 - 20 1\n"
        "1 AI7 1 - 0 4 block\n");
  ChildProcess host(Args({"--input"}));
  ASSERT_TRUE(host.WaitForLine("value 1 STATE 1", kDeadline)) << host.Out() << host.Err();
  // The scale 0:100:0:10 divides by ten: the driver's 30, seen unscaled in other tests, is
  // published as 3.
  ASSERT_TRUE(host.WaitForLine("value 1 AI3 3", kDeadline)) << host.Out() << host.Err();
  ASSERT_TRUE(host.WaitForLine("value 1 T2 text2", kDeadline)) << host.Out() << host.Err();
  host.Send("write 1 W1 5\n");
  ASSERT_TRUE(host.WaitForLine("write 1 W1 rc 0", kDeadline)) << host.Out() << host.Err();
  ASSERT_TRUE(host.WaitForLine("value 1 W1 5", kDeadline)) << host.Out() << host.Err();
  // 70000 is more than this gate of type 0 takes, so the host refuses it itself with rc 1. The
  // same number goes through on the type 5 gate W4 in OneShotCommandsFromTheArguments.
  host.Send("write 1 W1 70000\n");
  ASSERT_TRUE(host.WaitForLine("write 1 W1 rc 1 ('70000' does not fit the gate)", kDeadline))
      << host.Out();
  host.Send("read 1 AI7\n");
  // AI7 has scan period 0, so this value can come only from the read command. It is printed under
  // its address although the gate has the name "block".
  ASSERT_TRUE(host.WaitForLine("value 1 AI7 70", kDeadline)) << host.Out() << host.Err();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  EXPECT_NE(host.Err().find("info: TESTDRV01: ColdStart() done\n"), std::string::npos) << host.Err();
  EXPECT_NE(host.Err().find("parse failed: driver 1 address 'BAD1' rc 1"), std::string::npos);

  // Read after the child has ended, so the record is complete and cannot change during the checks.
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
  // The parses must follow the cold start directly and in file order, hence i + 1. at() throws
  // when the log is too short, which fails the test instead of reading past the end.
  for (size_t i = 0; i < parses.size(); ++i) EXPECT_EQ(log.at(i + 1), parses[i]);
  for (const auto& order : orders) {
    // Carries the place of the previous line in the chain. Each next line must not come earlier,
    // while lines between the two are allowed, so the two chains may interleave freely.
    size_t at = 0;
    for (const auto& line : order) {
      const size_t found = IndexOf(log, line);
      ASSERT_LT(found, log.size()) << "missing: " << line;
      EXPECT_GE(found, at) << "out of order: " << line;
      at = found;
    }
  }
  // Nothing may be logged after the port is closed: a later line would mean that the driver was
  // still being called.
  EXPECT_EQ(log.back(), "closecom");
  EXPECT_EQ(IndexOf(log, "write 7 W1 bytes=0000000000000000 host=3"), log.size())
      << "a refused value is never written";
  EXPECT_EQ(IndexOf(log, "read 5 BAD1 count=1 host=5"), log.size()) << "unparsed gate read";
  EXPECT_EQ(IndexOf(log, "read 5 STATE count=1 host=1"), log.size()) << "scan period 0";
}

// The scanner sends no new read for a gate whose last read the driver has not answered yet, and
// reads it again anyway once max(3 periods, 2 s) have passed. U1 is never answered, V1 300 ms
// after each read, both scanned every 100 ms.
TEST_F(QibcoreHostProgramTest, NoNewScanReadWhileTheLastIsUnanswered) {
  // With periods of 100 ms, three periods are just 300 ms, so the 2 s limit is the one that
  // applies to both gates.
  Write("qibcore.def", DefLine(1));
  Write("qibcore.gates", "1 U1 0 - 100 1\n1 V1 0 - 100 1\n");
  ChildProcess host(Args({}));
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        // The log is read again on each poll. Three reads of U1 take two full time-outs, a good 4
        // s, which is why the wait is allowed more than the usual deadline.
        const auto log = Log(1);
        const auto n = [&](const std::string& prefix) {
          return std::count_if(log.begin(), log.end(),
                               [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        };
        return n("asked U1 ") >= 3 && n("answered V1 ") >= 4;
      },
      std::chrono::seconds(60)))
      << host.Err();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();

  // The driver stamps each line when it runs, a little after the scanner took its time: the
  // limit is checked with room for that.
  constexpr long long kLimitMs = 2000;
  // An unanswered gate may thus be read again from 1500 ms on. That is still far from the 100 ms
  // period at which a scanner that ignored the missing answer would read.
  constexpr long long kRoomMs = 500;
  // Replays the log for one gate: lines have the form "asked U1 <ms>" or "answered V1 <ms>", and
  // others are skipped by the parse or the name.
  for (const std::string gate : {"U1", "V1"}) {
    long long lastAsked = -1;
    bool answered = false;
    int reads = 0;
    for (const std::string& line : Log(1)) {
      std::istringstream in(line);
      std::string what, name;
      long long at = 0;
      if (!(in >> what >> name >> at) || name != gate) continue;
      if (what == "answered") answered = true;
      if (what != "asked") continue;
      ++reads;
      // The gap matters only between two reads with no answer in between. For V1 an answer
      // normally clears the way, so its next read may follow at once.
      if (lastAsked >= 0 && !answered) {
        EXPECT_GE(at - lastAsked, kLimitMs - kRoomMs)
            << gate << ": read again " << at - lastAsked << " ms after an unanswered read";
      }
      lastAsked = at;
      answered = false;
    }
    // Guards against an empty pass: with fewer than two reads the loop above would have compared
    // nothing.
    EXPECT_GE(reads, 3) << gate;
  }
}

// A gate whose value stays the same must not be mistaken for one that has not answered, or it
// would drop from one read every 100 ms to one every 2 s.
TEST_F(QibcoreHostProgramTest, AGateAnsweredInTheReadWithTheSameValueIsReadEveryPeriod) {
  // A1 answers 10 every time, C1 a new value every time; both in the read itself.
  Write("qibcore.def", DefLine(1));
  Write("qibcore.gates", "1 A1 0 - 100 1\n1 C1 0 - 100 1\n");
  ChildProcess host(Args({}));
  const auto reads = [&](const std::string& gate) {
    const auto log = Log(1);
    return std::count_if(log.begin(), log.end(), [&](const std::string& l) {
      // The blanks around the name keep A1 from matching a longer address that merely contains it.
      return l.rfind("read ", 0) == 0 && l.find(" " + gate + " ") != std::string::npos;
    });
  };
  ASSERT_TRUE(
      testing_support::WaitUntil([&] { return reads("C1") >= 30; }, std::chrono::seconds(60)))
      << host.Err();
  // Both wait for the same scanner turns; an unchanged answer is no reason to wait longer.
  EXPECT_GE(reads("A1"), reads("C1") / 2) << host.Err();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
}

// The commands run in order and "quit" ends the program, so no signal is needed. The scan periods
// are 0, which leaves the commands as the source of the writes checked here.
TEST_F(QibcoreHostProgramTest, OneShotCommandsFromTheArguments) {
  Write("qibcore.def", DefLine(2));
  Write("qibcore.gates", "2 W4 5 - 0 1\n2 !0 7 - 0 1\n");
  ChildProcess host(Args({"write", "2", "W4", "70000", ";", "write", "2", "!0",
                          "ST 5", ";", "read", "2", "W4", ";", "quit"}));
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  const auto out = host.OutLines();
  EXPECT_LT(IndexOf(out, "write 2 W4 rc 0"), out.size()) << host.Out();
  EXPECT_LT(IndexOf(out, "value 2 W4 70000"), out.size()) << host.Out();
  const auto log = Log(2);
  // The bytes are the value in memory order: 70000 is 0x11170, stored low byte first as 70 11 01
  // 00. In the next line "ST 5" is its four ASCII codes 53 54 20 35 with a zero after them.
  EXPECT_LT(IndexOf(log, "write 7 W4 bytes=7011010000000000 host=1"), log.size());
  EXPECT_LT(IndexOf(log, "write 7 !0 bytes=5354203500000000 host=2"), log.size());
  EXPECT_EQ(log.back(), "closecom");
  EXPECT_LT(IndexOf(log, "endvpi saw-end=1"), log.size());
}

// Four ways to end must give the same orderly shutdown: two signals, with and without input, and
// the run time. Signal 0 in the table means that none is sent.
TEST_F(QibcoreHostProgramTest, EndsBySignalOrByItself) {
  Write("qibcore.def", DefLine(1));
  Write("qibcore.gates", "1 STATE 0 - 0 1\n");
  struct Case {
    int signal;
    std::vector<std::string> args;
  } cases[] = {{SIGINT, {"--input"}}, {SIGTERM, {"--no-input"}}, {SIGTERM, {}},
               {0, {"--no-input", "--run-for", "0.2"}}};
  for (const auto& c : cases) {
    // The driver appends to its log, so lines of the previous case would otherwise count for this
    // one.
    fs::remove(dir_ / "testdrv01.log");
    ChildProcess host(Args(c.args));
    ASSERT_TRUE(host.WaitForLine("value 1 STATE 1", kDeadline)) << host.Err();
    if (c.signal != 0) host.Signal(c.signal);
    EXPECT_EQ(host.WaitForExit(kDeadline), 0) << c.signal << host.Err();
    const auto log = Log(1);
    // Needed before the next checks: the sizes are unsigned, and log.size() - 2 would wrap round
    // on a shorter log.
    ASSERT_GE(log.size(), 3u);
    // The order of the end is fixed: the driver is told to end, then its main routine returns,
    // then the port is closed.
    EXPECT_LT(IndexOf(log, "end-order"), log.size() - 2);
    EXPECT_EQ(log[log.size() - 2], "endvpi saw-end=1");
    EXPECT_EQ(log.back(), "closecom");
  }
}

// A command sent before the input closes must still be carried out: the answer to "show" has to
// appear even though the end of input follows at once.
TEST_F(QibcoreHostProgramTest, EndOfInputEnds) {
  Write("qibcore.def", DefLine(1));
  ChildProcess host(Args({"--input"}));
  host.Send("show\n");
  host.CloseInput();
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  EXPECT_NE(host.Out().find("client 1 'TESTDRV_No_01' driver 1\n"), std::string::npos)
      << host.Out();
  EXPECT_EQ(Log(1).back(), "closecom");
}

// The pipe holds "show" and "quit", but without --input neither may be acted on. A service started
// with some odd stdin must not take orders from it; here the run time ends the program.
TEST_F(QibcoreHostProgramTest, PipedInputIsReadOnlyWhenAsked) {
  Write("qibcore.def", DefLine(1));
  ChildProcess host(Args({"--run-for", "0.3"}));
  host.Send("show\nquit\n");
  host.CloseInput();
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  EXPECT_EQ(host.Out().find("client 1"), std::string::npos) << "stdin is no terminal";
  EXPECT_EQ(Log(1).back(), "closecom");
}

TEST_F(QibcoreHostProgramTest, SigtermIsNotKeptBehindPipedCommands) {
  Write("qibcore.def", DefLine(1));
  Write("qibcore.gates", "1 Z1 0 - 0 1\n");
  ChildProcess host(Args({"--input"}));
  std::string many;
  // All reads are queued at once. A host that worked through its commands before looking at
  // signals would need 3000 x 20 ms = 60 s, three times the deadline.
  for (int i = 0; i < 3000; ++i) many += "read 1 Z1\n";
  host.Send(many);
  // Waiting for the first answer makes sure that the signal arrives while the queue is being
  // worked off, not before it was read.
  ASSERT_TRUE(host.WaitForLine("value 1 Z1 1", kDeadline)) << host.Err();
  host.Signal(SIGTERM);
  // 3000 reads of 20 ms would take a minute
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  EXPECT_EQ(Log(1).back(), "closecom");
}

TEST_F(QibcoreHostProgramTest, NothingIsPublishedBeforeTheFirstValue) {
  Write("qibcore.def", DefLine(1));
  // L5 and R3 get their first value only after some reads, and U1 never gets one. R3 is scanned
  // once a minute, so its value within 20 s shows that a gate without a value is not left to its
  // period.
  Write("qibcore.gates", "1 L5 0 - 20 1\n1 U1 7 - 20 1\n1 R3 0 - 60000 1\n");
  ChildProcess host(Args({}));
  ASSERT_TRUE(host.WaitForLine("value 1 L5 42", kDeadline)) << host.Out() << host.Err();
  // refused twice, then asked again long before its minute has passed
  ASSERT_TRUE(host.WaitForLine("value 1 R3 7", kDeadline)) << host.Out() << host.Err();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
  const auto out = host.OutLines();
  // A zero here would be the initial content of the gate passed off as a measured value.
  EXPECT_EQ(IndexOf(out, "value 1 L5 0"), out.size()) << host.Out();
  EXPECT_EQ(IndexOf(out, "value 1 R3 0"), out.size()) << host.Out();
  for (const auto& line : out) EXPECT_NE(line.rfind("value 1 U1", 0), 0u) << line;
}

// The socket must be bound before the child starts, or the first message would have nowhere to go.
// WATCHDOG_USEC of 200000 is 200 ms; the host reports at half that time so that one late turn does
// not count as a hang.
TEST_F(QibcoreHostProgramTest, TellsTheServiceManager) {
  Write("qibcore.def", DefLine(1));
  Write("qibcore.gates", "1 STATE 0 - 0 1\n");
  NotifySocket manager(dir_ / "notify");
  ASSERT_TRUE(manager.Bound());
  ChildProcess host(Args({}), {"NOTIFY_SOCKET=" + (dir_ / "notify").string(),
                               "WATCHDOG_USEC=200000"});
  EXPECT_EQ(manager.Until("READY=1", kDeadline), "READY=1\nSTATUS=1 of 1 drivers running");
  EXPECT_EQ(manager.Until("WATCHDOG=1", kDeadline), "WATCHDOG=1");
  EXPECT_EQ(manager.Until("WATCHDOG=1", kDeadline), "WATCHDOG=1") << "again, every 100 ms";
  host.Signal(SIGTERM);
  // The host must announce the end itself, before it exits, so that the service manager does not
  // take the shutdown for a crash.
  EXPECT_EQ(manager.Until("STOPPING=1", kDeadline), "STOPPING=1");
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
}

// Three stages on one running host: first start, a reload with a faulty file that must change
// nothing, and a reload that touches driver 2 alone.
TEST_F(QibcoreHostProgramTest, SighupRestartsOnlyTheChangedDrivers) {
  Write("qibcore.def", DefLine(1) + DefLine(2));
  Write("qibcore.gates", "1 AI3 0 - 20 1\n2 AI4 0 - 20 1\n");
  NotifySocket manager(dir_ / "notify");
  ChildProcess host(Args({"--input"}), {"NOTIFY_SOCKET=" + (dir_ / "notify").string()});
  ASSERT_FALSE(manager.Until("READY=1", kDeadline).empty()) << host.Err();
  ASSERT_TRUE(host.WaitForLine("value 2 AI4 40", kDeadline)) << host.Err();

  // a broken configuration keeps both running
  Write("qibcore.gates", "1 AI3 0 - 20 1\n2 AI4 0 - 20\n");
  host.Signal(SIGHUP);
  ASSERT_TRUE(host.WaitForErr("the new configuration has errors; the running drivers go on",
                              kDeadline))
      << host.Err();
  EXPECT_NE(host.Err().find("error: qibcore.gates:2: expected 6 or 7 fields"), std::string::npos);
  // Each RELOADING=1 must be closed by another READY=1, also when the new configuration is
  // refused; otherwise the service manager would go on seeing a reload in progress.
  EXPECT_EQ(manager.Until("RELOADING=1", kDeadline), "RELOADING=1");
  EXPECT_FALSE(manager.Until("READY=1", kDeadline).empty());

  // driver 2 gets a new gate, driver 1 is left alone
  Write("qibcore.gates", "1 AI3 0 - 20 1\n2 AI4 0 - 20 1\n2 AI6 0 - 20 1\n");
  host.Signal(SIGHUP);
  ASSERT_TRUE(host.WaitForErr("configuration read again: 1 drivers started anew", kDeadline))
      << host.Err();
  ASSERT_TRUE(host.WaitForLine("value 2 AI6 60", kDeadline)) << host.Err();
  // An explicit read shows that driver 1 still takes orders after the reload, not merely that it
  // was not stopped.
  host.Send("read 1 AI3\n");
  ASSERT_TRUE(host.WaitForLine("value 1 AI3 30", kDeadline)) << host.Err();
  const auto one = Log(1);
  // One cold start in the whole log proves that driver 1 ran through both reloads. Driver 2 must
  // show two, with an orderly end of its first run.
  EXPECT_EQ(std::count_if(one.begin(), one.end(),
                          [](const auto& l) { return l.rfind("coldstart", 0) == 0; }),
            1);
  EXPECT_EQ(IndexOf(one, "endvpi saw-end=1"), one.size()) << "driver 1 was not restarted";
  const auto two = Log(2);
  EXPECT_EQ(std::count_if(two.begin(), two.end(),
                          [](const auto& l) { return l.rfind("coldstart", 0) == 0; }),
            2);
  EXPECT_LT(IndexOf(two, "endvpi saw-end=1"), two.size());
  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
}

// The host's own files stay the same here. The change is in a file that the driver reads, named
// after its slot: vpiS3602.int belongs to driver 2.
TEST_F(QibcoreHostProgramTest, SighupStartsAgainADriverWhoseOwnFileChanged) {
  const std::string ey36 = QIBCORE_EY36_DRIVER;
  Write("qibcore.def", "1 Plant " + ey36 + " NUL 19200 8 0 0 100 1\n2 Hall " + ey36 +
                           " NUL 19200 8 0 0 100 1\n");
  Write("vpiS3601.int", "PC_NUMBER = 31745\r\n");
  Write("vpiS3602.int", "PC_NUMBER = 31746\r\n");
  NotifySocket manager(dir_ / "notify");
  ChildProcess host(Args({}), {"NOTIFY_SOCKET=" + (dir_ / "notify").string()});
  ASSERT_FALSE(manager.Until("READY=1", kDeadline).empty()) << host.Err();
  // The first number must have been read before the file changes, or driver 2 might start with
  // 31750 straight away and the reload would find nothing new.
  ASSERT_TRUE(host.WaitForErr("VPIS3602: ReadInitFile() PC Number is set to 31746", kDeadline));

  Write("vpiS3602.int", "PC_NUMBER = 31750\r\n");
  host.Signal(SIGHUP);
  ASSERT_TRUE(host.WaitForErr("configuration read again: 1 drivers started anew", kDeadline))
      << host.Err();
  EXPECT_NE(host.Err().find("notice: driver 2: its own configuration file vpiS3602.int changed, "
                            "stopping it\n"),
            std::string::npos)
      << host.Err();
  EXPECT_NE(host.Err().find("VPIS3602: ReadInitFile() PC Number is set to 31750"),
            std::string::npos)
      << host.Err();
  // Takes the READY=1 that ends the first reload, so the second SIGHUP is sent after that reload
  // is over.
  ASSERT_FALSE(manager.Until("READY=1", kDeadline).empty());

  // unchanged files start nothing again
  host.Signal(SIGHUP);
  // The comparison must be with the files as last read: measured against those of the first start,
  // driver 2 would be restarted on each reload.
  ASSERT_TRUE(host.WaitForErr("configuration read again: 0 drivers started anew", kDeadline))
      << host.Err();
  const std::string err = host.Err();
  const std::string first = "VPIS3601: ReadInitFile() PC Number is set to 31745";
  // Searches again from one past the first match, so it finds a second start of driver 1 if there
  // was one.
  EXPECT_EQ(err.find(first, err.find(first) + 1), std::string::npos) << "driver 1 started once";
  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
}

TEST_F(QibcoreHostProgramTest, DriverThatCannotStartIsTriedAgain) {
  Write("qibcore.def", DefLine(1) + DefLine(2));
  Write("qibcore.gates", "1 AI3 0 - 20 1\n2 AI4 0 - 20 1\n");
  // While this file exists, the test driver's cold start for slot 2 answers 2. Removing it later
  // lets the next attempt succeed.
  Write("testdrv02.fail", "");
  {
    // With --strict one failed driver ends the whole program with 69, and driver 1, already
    // running, must be closed properly. The block ends this child before the next host uses the
    // same data directory.
    ChildProcess strict(Args({"--strict"}));
    EXPECT_EQ(strict.WaitForExit(kDeadline), 69) << strict.Err();
    EXPECT_NE(strict.Err().find("error: --strict: a driver did not start, ending"),
              std::string::npos)
        << strict.Err();
    EXPECT_EQ(Log(1).back(), "closecom") << "the running driver was ended";
  }
  ChildProcess host(Args({}));
  // Without --strict the healthy driver publishes values while the other waits for its next try.
  ASSERT_TRUE(host.WaitForLine("value 1 AI3 30", kDeadline)) << host.Err();
  ASSERT_TRUE(host.WaitForErr("warning: driver 2: next start in 2 s", kDeadline)) << host.Err();
  EXPECT_NE(host.Err().find("error: driver 2 (" + std::string(QIBCORE_TEST_DRIVER) +
                            ", qibcore.def:2) did not start: cold start answered 2"),
            std::string::npos)
      << host.Err();
  fs::remove(dir_ / "testdrv02.fail");
  // Nothing tells the host that the cause is gone: no signal is sent, so the value can come only
  // from its own retry.
  ASSERT_TRUE(host.WaitForLine("value 2 AI4 40", kDeadline)) << host.Err();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
}

TEST_F(QibcoreHostProgramTest, OneHostPerDataDirectory) {
  Write("qibcore.def", DefLine(1));
  Write("qibcore.gates", "1 STATE 0 - 0 1\n");
  ChildProcess first(Args({}));
  // Waits until the first host is fully running, so that its pid file exists and the second one is
  // sure to find the directory taken.
  ASSERT_TRUE(first.WaitForLine("value 1 STATE 1", kDeadline)) << first.Err();
  std::ifstream pid(dir_ / "qibcore.pid");
  int written = 0;
  pid >> written;
  EXPECT_EQ(written, first.Pid());
  ChildProcess second(Args({}));
  EXPECT_EQ(second.WaitForExit(kDeadline), 69);
  EXPECT_NE(second.Err().find("held by another qibcore (pid " + std::to_string(first.Pid()) + ")"),
            std::string::npos)
      << second.Err();
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExit(kDeadline), 0);
  // The file goes away on an orderly end; a leftover would name a process that no longer exists.
  EXPECT_FALSE(fs::exists(dir_ / "qibcore.pid"));
}

// Each case gives the files, the expected status and texts that must appear on either stream. The
// faults lie at different depths: in the host's own files, in a driver's file, and in an address
// that only the driver can judge.
TEST_F(QibcoreHostProgramTest, CheckStartsNothingAndNamesEachProblem) {
  const std::string ey36 = QIBCORE_EY36_DRIVER, ey24 = QIBCORE_EY24_DRIVER;
  const std::string ey36Def = "1 Plant " + ey36 + " COM1 19200 8 0 0 100 1\n";
  std::string manyGates;
  // Twenty gates every 100 ms ask for 200 reads/s. A read takes 122.2 ms on the line, which allows
  // 1000 / 122.2 = 8.2 reads/s. The overload is a warning and the status stays 0.
  for (int i = 0; i < 20; ++i) manyGates += "1 001:5_" + std::to_string(i + 1) + "_AI 3 - 100 1\n";
  struct Case {
    std::string defs, gates;
    int status;
    std::vector<std::string> said;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {ey36Def, "", 78,
       {"error: vpiS3601.int:2: driver 1 (" + ey36 + ") reports a problem with this line\n",
        "error: vpiS3601.int:4: driver 1 (" + ey36 + ") reports a problem with this line\n",
        "VPIS3601: ReadInitFile() File 'vpiS3601.int' Line (4) is invalid ('BOGUS')",
        "configuration has 2 problems"},
       {{"vpiS3601.int", "PC_NUMBER = 31745\r\nPC_NUMBER = 32000\r\n// fine\r\nbogus\r\n"}}},
      {"2 Plant " + ey24 + " COM2 9600 8 0 0 500 1\n", "", 78,
       {"error: vpiS2N02.int:2: driver 2 (" + ey24 + ") reports a problem with this line\n",
        "configuration has 1 problems"},
       {{"vpiS2N02.int", "$ settings\r\n<TIMERINGOFF = 0>\r\n<REFRESH=Y>\r\n"}}},
      {ey36Def, "1 001:5_12_AI 3 - 1000 1\n", 0,
       {"qibcore.def:1: scan load: driver 1 (" + ey36 + "): 1 scanned gates ask for 1.0 "
        "reads/s; a read takes 122.2 ms of its 19200 8N1 line",
        "configuration OK: 1 drivers, 1 gates"},
       {{"vpiS3601.int", "PC_NUMBER = 31745\r\n"}}},
      {ey36Def, manyGates, 0,
       {"warning: qibcore.def:1: scan load: driver 1 (" + ey36 + "): 20 scanned gates ask for "
        "200.0 reads/s",
        "so the line carries 8.2 reads/s: the scan periods need more than the line can carry",
        "configuration OK: 1 drivers, 20 gates"},
       {{"vpiS3601.int", "PC_NUMBER = 31745\r\n"}}},
      {DefLine(1), "1 AI3 0 - 20 1\n1 T2 7 - 20 1\n", 0,
       {"configuration OK: 1 drivers, 2 gates"},
       {}},
      {DefLine(1), "1 AI3 0 - 20 1\n# comment\n1 BAD7 0 - 20 1\n", 78,
       {"error: qibcore.gates:3: driver 1 (" + std::string(QIBCORE_TEST_DRIVER) +
            ") refuses address 'BAD7' (rc 1)",
        "configuration has 1 problems"},
       {}},
      {DefLine(1) + "2 T EY36LINK NUL 19200 8 0 9 300 1\n", "", 78,
       {"error: qibcore.def:2: parity code '9' is not 0 to 4"},
       {}},
  };
  // the test driver's record of what it was asked goes elsewhere: the check writes nothing here
  const fs::path logs = Elsewhere() / "logs", tmp = Elsewhere() / "tmp";
  fs::create_directories(logs);
  fs::create_directories(tmp);
  for (const auto& c : cases) {
    Write("qibcore.def", c.defs);
    Write("qibcore.gates", c.gates);
    // Logs are appended to, so the first line would otherwise be the cold start of an earlier
    // case.
    fs::remove(logs / "testdrv01.log");
    for (const auto& [name, text] : c.files) Write(name, text);
    // Taken after the case's files are written, so a difference can come only from the check.
    const auto before = Snapshot(dir_);
    ChildProcess check(Args({"--check"}),
                       {"TESTDRV_LOG_DIR=" + logs.string(), "TMPDIR=" + tmp.string()});
    EXPECT_EQ(check.WaitForExit(kDeadline), c.status) << check.Err();
    EXPECT_EQ(Snapshot(dir_), before);
    EXPECT_TRUE(fs::is_empty(tmp)) << "the check's own copy is removed";
    for (const auto& text : c.said)
      EXPECT_NE((check.Out() + check.Err()).find(text), std::string::npos)
          << text << "\n" << check.Out() << check.Err();
    EXPECT_EQ(check.Out().find("value "), std::string::npos) << "nothing is scanned";
    EXPECT_FALSE(fs::exists(dir_ / "qibcore.pid"));
    const auto log = Log(1, logs);
    // The log stays empty for cases with other drivers and where the definitions are refused
    // before a driver is loaded.
    if (!log.empty()) {
      EXPECT_EQ(log[0], "coldstart port=NUL use=1 timeout=300 baud=9600 bits=8 stop=0 parity=2")
          << "the check never opens the real port";
      EXPECT_EQ(log.back(), "closecom");
    }
    // A driver file left here would be read by later cases that use the same slot.
    for (const auto& [name, text] : c.files) fs::remove(dir_ / name);
  }
}

TEST_F(QibcoreHostProgramTest, CheckChangesNothingInTheDirectoryItChecks) {
  // the EY3600 example (its protocol trace on) with the operator's own message choices: one
  // message on by default is off, one off by default is on, the rest not yet listed
  for (const auto& file : fs::directory_iterator(QIBCORE_EY36_EXAMPLE_DIR))
    fs::copy_file(file.path(), dir_ / file.path().filename());
  // Each line is message number, text and a switch: 0 silences message 398, 1 turns on message
  // 434. The check must honour this file although its drivers run on a copy of the directory.
  Write("vpiS3601.emm",
        "398 | VPIS3601: ReadInitFile() PC Number is set to 31745 | 0\r\n"
        "434 | VPIS3601: ReadInitFile() Log file enabled | 1\r\n");
  const std::string clean = "<Msg ID = 434> VPIS3601: ReadInitFile() Log file enabled\n";
  const std::string off = "PC Number is set";
  struct Case {
    std::string intAdded, gateAdded;
    int status;
    std::vector<std::string> said;
  } cases[] = {
      {"", "", 0,
       {"warning: qibcore.def:3: port COM1 (/tmp/qib-demo/ttyR291) does not exist now\n",
        "info: driver 1: " + clean, "configuration OK: 1 drivers, 10 gates\n"}},
      {"bogus\n", "1  001:5_12_XX     3  -      0      1\n", 78,
       {"info: driver 1: " + clean,
        "error: vpiS3601.int:8: driver 1 (EY36LINK) reports a problem with this line\n"
        "error: qibcore.gates:12: driver 1 (EY36LINK) refuses address '001:5_12_XX' (rc 1)\n",
        "configuration has 2 problems\n"}},
  };
  const fs::path tmp = Elsewhere();
  fs::create_directories(tmp);
  for (const auto& c : cases) {
    // Both files are opened for appending, so the second case is the first plus one bad line in
    // each. The order of the cases matters, and the expected line numbers 8 and 12 follow from the
    // length of the example files.
    std::ofstream(dir_ / "vpiS3601.int", std::ios::app) << c.intAdded;
    std::ofstream(dir_ / "qibcore.gates", std::ios::app) << c.gateAdded;
    const auto before = Snapshot(dir_);
    ChildProcess check({QIBCORE_HOST_PROGRAM, "--data", dir_.string(), "--check"},
                       {"TMPDIR=" + tmp.string()});
    EXPECT_EQ(check.WaitForExit(kDeadline), c.status) << check.Err();
    const std::string said = check.Out() + check.Err();
    for (const auto& text : c.said)
      EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
    EXPECT_EQ(said.find(off), std::string::npos) << "the operator's choices hold\n" << said;
    // The drivers work in the check's own copy, but messages must not show its path: the operator
    // could not find a file there after the check has ended.
    EXPECT_EQ(said.find(tmp.string()), std::string::npos) << said;
    EXPECT_EQ(Snapshot(dir_), before);
    EXPECT_TRUE(fs::is_empty(tmp)) << "the check's own copy is removed";
  }

  // without a private directory the check runs no driver at all rather than here
  const auto before = Snapshot(dir_);
  // TMPDIR points to a directory that does not exist, so no copy can be made. The check must fail
  // with 69 rather than fall back to the operator's directory, where drivers would write their
  // files.
  ChildProcess check({QIBCORE_HOST_PROGRAM, "--data", dir_.string(), "--check"},
                     {"TMPDIR=" + (tmp / "absent").string()});
  EXPECT_EQ(check.WaitForExit(kDeadline), 69) << check.Err();
  EXPECT_NE(check.Err().find("error: no private directory for the check under '" +
                             (tmp / "absent").string() + "': No such file or directory\n"),
            std::string::npos)
      << check.Err();
  EXPECT_EQ(check.Err().find("driver 1:"), std::string::npos) << check.Err();
  EXPECT_EQ(Snapshot(dir_), before);
}

// The same two faulty lines are met twice: --strict makes them fatal, a normal start names them
// and goes on without them.
TEST_F(QibcoreHostProgramTest, LinesADriverFindsFaultWithAreNamedAtTheStart) {
  const std::string ey36 = QIBCORE_EY36_DRIVER;
  Write("qibcore.def", "1 Plant " + ey36 + " NUL 19200 8 0 0 100 1\n");
  // the driver's message about line 3 is disabled by default: the host names the line all the same
  Write("vpiS3601.int", "MAX_INIT_TIME = 1\r\nPC_NUMBER = 32000\r\nSTATIONS_INIT_DELAY = 31\r\n");
  // Searched for as one text, so the two messages must come in line order with nothing between
  // them.
  const std::string named =
      "error: vpiS3601.int:2: driver 1 (" + ey36 + ") reports a problem with this line\n"
      "error: vpiS3601.int:3: driver 1 (" + ey36 + ") reports a problem with this line\n";
  {
    ChildProcess strict(Args({"--strict"}));
    // 78, not the 69 of a driver that failed to start: the driver can run, it is its configuration
    // that is at fault.
    EXPECT_EQ(strict.WaitForExit(kDeadline), 78) << strict.Err();
    EXPECT_NE(strict.Err().find(named), std::string::npos) << strict.Err();
    EXPECT_NE(strict.Err().find("error: --strict: a driver found fault with its configuration, "
                                "ending\n"),
              std::string::npos)
        << strict.Err();
    EXPECT_FALSE(fs::exists(dir_ / "qibcore.pid")) << "nothing is left behind";
  }
  ChildProcess host(Args({}));
  ASSERT_TRUE(host.WaitForErr("warning: driver 1 started without 2 lines of its configuration "
                              "that it found fault with\n",
                              kDeadline))
      << host.Err();
  EXPECT_NE(host.Err().find(named), std::string::npos) << host.Err();
  EXPECT_NE(host.Err().find("<Msg ID = 396> VPIS3601: ReadInitFile() File 'vpiS3601.int' Line 2 "
                            "(PC_NUMBER = 32000). Invalid PC number\n"),
            std::string::npos)
      << "the driver's own message stays as it is\n"
      << host.Err();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
}

}  // namespace
