// The host's configuration files and command lines, as text.
#include "host_config.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cp437_text.hpp"
#include "driver_library.hpp"
#include "host_options.hpp"
#include "log.hpp"
#include "operator_command.hpp"

namespace {

using qibcore::ParseDefinitions;
using qibcore::ParseGates;

// Fields run slot, title, library, port, baud, byte size, stop-bit code, parity code, time-out,
// port in use. The first definition ends in CR LF and the second has no line end at all, and both
// must parse: a CR left behind would spoil the last field.
TEST(QibcoreConfigTest, DefinitionLinesWithCommentsQuotesAndCrLf) {
  auto r = ParseDefinitions(
      "# comment\n"
      "\n"
      "   # indented comment\n"
      "2 \"Boiler house\" EY36LINK /dev/ttyS1 9600 8 2 2 150 1\r\n"
      "1 Plant EY24LINK NUL 19200 7 1 3 500 0",
      "qibcore.def");
  // The streamed text is evaluated only when the assertion fails, so errors[0] is not touched
  // while the list is empty.
  ASSERT_TRUE(r.errors.empty()) << r.errors[0].Format();
  ASSERT_EQ(r.slots.size(), 2u);
  // Slots come back in file order, not by number: slot 2 stands first because its line does.
  const auto& s = r.slots[0];
  EXPECT_EQ(s.slot, 2u);
  EXPECT_EQ(s.title, "Boiler house");
  EXPECT_EQ(s.library, "EY36LINK");
  EXPECT_EQ(s.port, "/dev/ttyS1");
  EXPECT_EQ(s.baud, 9600);
  EXPECT_EQ(s.byteSize, 8);
  EXPECT_EQ(s.stopBits, 2);
  EXPECT_EQ(s.parity, 2);
  EXPECT_EQ(s.timeout, 150);
  EXPECT_EQ(s.usePort, 1u);
  EXPECT_EQ(s.line, 4);
  EXPECT_EQ(r.slots[1].usePort, 0u);
  EXPECT_EQ(r.slots[1].line, 5);
}

// Most faults lie just past a limit: slots 0 and 33 around 1 to 32, a title of 16 characters where
// 15 fit, a port name of 13 where 11 fit.
TEST(QibcoreConfigTest, BadDefinitionLinesNameFileAndLine) {
  const std::string good = "1 T EY36LINK NUL 19200 8 0 0 300 1\n";
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"0 T EY36LINK NUL 19200 8 0 0 300 1", "qibcore.def:2: slot '0' is not 1 to 32"},
      {"33 T EY36LINK NUL 19200 8 0 0 300 1", "qibcore.def:2: slot '33' is not 1 to 32"},
      {"1 T EY36LINK NUL 19200 8 0 0 300 1", "qibcore.def:2: slot 1 is defined twice"},
      {"2 T EY36LINK NUL 19200 8 0 0 300",
       "qibcore.def:2: expected 10 fields (slot title library port baud bytesize stopbits parity "
       "timeout useport), found 9"},
      {"2 SixteenCharsXYZW EY36LINK NUL 19200 8 0 0 300 1",
       "qibcore.def:2: title 'SixteenCharsXYZW' must have 1 to 15 characters"},
      {"2 T EY36LINK /dev/ttyUSB10 19200 8 0 0 300 1",
       "qibcore.def:2: port name '/dev/ttyUSB10' must have 1 to 11 characters"},
      {"2 T EY36LINK NUL 70000 8 0 0 300 1", "qibcore.def:2: baud '70000' is not 1 to 65535"},
      {"2 T EY36LINK NUL 19200 4 0 0 300 1", "qibcore.def:2: byte size '4' is not 5 to 8"},
      {"2 T EY36LINK NUL 19200 8 3 0 300 1", "qibcore.def:2: stop-bit code '3' is not 0, 1 or 2"},
      {"2 T EY36LINK NUL 19200 8 0 5 300 1", "qibcore.def:2: parity code '5' is not 0 to 4"},
      {"2 T EY36LINK NUL 19200 8 0 0 -1 1",
       "qibcore.def:2: time-out '-1' is not a number of 1/100 s"},
      {"2 T EY36LINK NUL 19200 8 0 0 3x 1",
       "qibcore.def:2: time-out '3x' is not a number of 1/100 s"},
      {"2 T EY36LINK NUL 19200 8 0 0 300 yes", "qibcore.def:2: port in use 'yes' is not 0 or 1"},
      {"2 \"T EY36LINK NUL 19200 8 0 0 300 1", "qibcore.def:2: quote not closed"},
  };
  for (const auto& c : cases) {
    auto r = ParseDefinitions(good + c.line + "\n", "qibcore.def");
    // One bad line gives exactly one error, and the good slot before it is kept, so a caller must
    // look at the errors and not just at whether slots came back.
    ASSERT_EQ(r.errors.size(), 1u) << c.line;
    EXPECT_EQ(r.errors[0].Format(), c.error);
    EXPECT_EQ(r.slots.size(), 1u) << "the bad line adds nothing";
  }
}

// The last line's scale 0:4000:-10.5:100 reads as raw 0 to 4000 onto values -10.5 to 100. With six
// fields the name is left out and the address takes its place.
TEST(QibcoreConfigTest, GateLines) {
  auto r = ParseGates(
      "# driver address type scale scan block [name]\n"
      "1 001:5_12_AI 3 - 1000 1\n"
      "1 #12 6 - 0 1 list_12\n"
      "2 012A05 1 0:4000:-10.5:100 250 32 \"flow in\"\n",
      "qibcore.gates");
  ASSERT_TRUE(r.errors.empty()) << r.errors[0].Format();
  ASSERT_EQ(r.gates.size(), 3u);
  EXPECT_EQ(r.gates[0].address, "001:5_12_AI");
  EXPECT_EQ(r.gates[0].name, "001:5_12_AI");
  // A '-' for the scale is stored as equal raw limits. That leaves equal limits free to mean "no
  // scale", as a written scale such as 5:5:0:1 is refused.
  EXPECT_EQ(r.gates[0].scale.rawLow, r.gates[0].scale.rawHigh) << "no scale";
  // A '#' starts a comment only as the first character of a line after blanks, so addresses such
  // as #12 need no quotes.
  EXPECT_EQ(r.gates[1].address, "#12") << "a '#' inside a line is part of it";
  EXPECT_EQ(r.gates[1].name, "list_12");
  const auto& g = r.gates[2];
  EXPECT_EQ(g.driverNumber, 2u);
  EXPECT_EQ(g.gateType, 1u);
  EXPECT_EQ(g.scale.rawHigh, 4000);
  EXPECT_EQ(g.scale.engLow, -10.5);
  EXPECT_EQ(g.scanPeriodMs, 250u);
  EXPECT_EQ(g.blockLength, 32u);
  EXPECT_EQ(g.name, "flow in");
  EXPECT_EQ(g.line, 4);
}

// Texts are given without file and line, which the loop adds. The name of 64 characters is one
// more than the 63 allowed.
TEST(QibcoreConfigTest, BadGateLinesNameFileAndLine) {
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"1 AI 3 - 1000",
       "expected 6 or 7 fields (driver address type scale scan block [name]), "
       "found 5"},
      {"0 AI 3 - 1000 1", "driver number '0' is not 1 to 32"},
      {"1 AI 8 - 1000 1", "gate type '8' is not 0 to 7"},
      {"1 AI 3 0:10:0 1000 1", "scale '0:10:0' is not '-' or rawLow:rawHigh:engLow:engHigh"},
      {"1 AI 3 0:10:0:x 1000 1", "scale '0:10:0:x' is not '-' or rawLow:rawHigh:engLow:engHigh"},
      {"1 AI 3 5:5:0:1 1000 1", "scale '5:5:0:1' needs two different raw and two different values"},
      {"1 AI 3 - -5 1", "scan period '-5' is not a number of milliseconds"},
      {"1 AI 3 - 1000 0", "block length '0' is not 1 to 1024"},
      {"1 X 3 - 1000 1", "address 'X' of driver 1 is defined twice"},
      {"1 AI 3 - 1000 1 " + std::string(64, 'n'), "name must have 1 to 63 characters"},
  };
  for (const auto& c : cases) {
    auto r = ParseGates("1 X 0 - 0 1\n" + c.line + "\n", "qibcore.gates");
    ASSERT_EQ(r.errors.size(), 1u) << c.line;
    EXPECT_EQ(r.errors[0].Format(), "qibcore.gates:2: " + c.error);
  }
}

// Driver 0 in a parsed command means that none was named, as with a bare "read". That is why
// "write 0 AI 1" has to be refused rather than passed on.
TEST(QibcoreConfigTest, OperatorCommands) {
  using Kind = qibhost_program::OperatorCommand::Kind;
  struct Case {
    std::string line;
    Kind kind;
    uint32_t driver;
    std::string address, value;
  } good[] = {
      {"write 1 \"$ALARM\" 5", Kind::kWrite, 1, "$ALARM", "5"},
      {"write 2 !0 \"ST 5\"", Kind::kWrite, 2, "!0", "ST 5"},
      {"read", Kind::kRead, 0, "", ""},
      {"read 3 012A05", Kind::kRead, 3, "012A05", ""},
      {"show", Kind::kShow, 0, "", ""},
      {"quit", Kind::kQuit, 0, "", ""},
      {"   ", Kind::kNone, 0, "", ""},
  };
  // Quotes group words and are stripped: "ST 5" arrives as one value with its blank. A line of
  // blanks is no error but a command of kind kNone.
  for (const auto& c : good) {
    std::string error;
    auto cmd = qibhost_program::ParseOperatorLine(c.line, error);
    ASSERT_TRUE(cmd) << c.line << ": " << error;
    EXPECT_EQ(cmd->kind, c.kind) << c.line;
    EXPECT_EQ(cmd->driverNumber, c.driver) << c.line;
    EXPECT_EQ(cmd->address, c.address) << c.line;
    EXPECT_EQ(cmd->value, c.value) << c.line;
  }
  // Too few words, too many words ("show 1"), a driver that is no number and an unknown verb are
  // all refused, each with a text for the operator.
  for (const char* bad : {"write 1 AI", "write 0 AI 1", "read 1", "read x AI", "jump", "show 1"}) {
    std::string error;
    EXPECT_FALSE(qibhost_program::ParseOperatorLine(bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

// Once the first command word is met, the rest belongs to commands: "-5" is a value to write and
// not an unknown option. A lone ";" parts two commands and is not kept in either.
TEST(QibcoreConfigTest, ProgramOptionsAndOneShotCommands) {
  auto parsed = qibhost_program::ParseHostOptions(
      {"--data", "/d", "--quiet", "--run-for", "2.5", "--log-level", "debug", "--input", "write",
       "1", "$ALARM", "-5", ";", "quit"});
  ASSERT_TRUE(parsed.options) << parsed.err;
  const auto& o = parsed.options;
  EXPECT_EQ(o->dataDir, "/d");
  EXPECT_TRUE(o->quiet);
  EXPECT_EQ(o->runForSeconds, 2.5);
  EXPECT_EQ(o->logLevel, 7);
  EXPECT_EQ(o->input, qibhost_program::InputMode::kOn);
  ASSERT_EQ(o->commands.size(), 2u);
  EXPECT_EQ(o->commands[0], (std::vector<std::string>{"write", "1", "$ALARM", "-5"}));
  EXPECT_EQ(o->commands[1], (std::vector<std::string>{"quit"}));
  // Besides missing and malformed values, two combinations are refused: --input with --no-input,
  // and --check with a command. A run time must be above zero.
  for (auto bad : std::vector<std::vector<std::string>>{{"--data"},
                                                        {"--run-for", "0"},
                                                        {"--run-for", "x"},
                                                        {"--loud"},
                                                        {"--log-level", "chatty"},
                                                        {"--input", "--no-input"},
                                                        {"--check", "show"}}) {
    auto r = qibhost_program::ParseHostOptions(bad);
    EXPECT_FALSE(r.options) << bad[0];
    EXPECT_EQ(r.exitStatus, 64) << bad[0];
    EXPECT_FALSE(r.err.empty()) << bad[0];
  }
}

// Empty options do not by themselves mean failure: here the answer is in out and the status is 0,
// whereas a usage error gives 64 and fills err.
TEST(QibcoreConfigTest, HelpAndVersionAnswerOnStdout) {
  for (const char* flag : {"--help", "-h"}) {
    auto r = qibhost_program::ParseHostOptions({flag});
    EXPECT_FALSE(r.options);
    EXPECT_EQ(r.exitStatus, 0);
    for (const char* word : {"--data", "--run-for", "--check", "--strict", "--log-level",
                             "--quiet", "--input", "--no-input", "--version", "write <driver>",
                             "read [<driver>", "show", "quit", "SIGHUP", "78"})
      EXPECT_NE(r.out.find(word), std::string::npos) << flag << " lacks " << word << "\n" << r.out;
  }
  auto v = qibhost_program::ParseHostOptions({"--version"});
  EXPECT_EQ(v.exitStatus, 0);
  // rfind with position 0 can match only at the very start, so this is a "begins with" check.
  EXPECT_EQ(v.out.rfind("qibcore ", 0), 0u) << v.out;
}

// If the three mark bytes stayed in the text, the first line would no longer begin with '#' and
// its six words would be taken for a definition.
TEST(QibcoreConfigTest, ByteOrderMarkBeforeTheFirstLine) {
  auto defs = ParseDefinitions("\xEF\xBB\xBF# comment with blanks in it\n"
                               "1 T EY36LINK COM1 19200 8 0 0 300 1\n",
                               "qibcore.def");
  EXPECT_TRUE(defs.errors.empty()) << defs.errors[0].Format();
  EXPECT_EQ(defs.slots.size(), 1u);
  // The literal is split after \xBF because a hex escape takes in all hex digits that follow:
  // joined to the "1" it would read as \xBF1. Here the mark stands right before the driver number,
  // which must still parse.
  auto gates = ParseGates("\xEF\xBB\xBF" "1 AI3 0 - 20 1\n", "qibcore.gates");
  ASSERT_EQ(gates.gates.size(), 1u);
  EXPECT_EQ(gates.gates[0].address, "AI3");
}

// The file name is the library name in lower case between "lib" and ".so". A plain name and a path
// are both looked up, and one that leads nowhere gives an empty result, not an exception.
TEST(QibcoreConfigTest, LibraryNameMapsToItsFile) {
  EXPECT_EQ(qibhost_program::LibraryFileName("EY36LINK"), "libey36link.so");
  EXPECT_EQ(qibhost_program::LibraryFileName("EY24LINK"), "libey24link.so");
  qibhost_program::SearchPlaces nowhere;
  EXPECT_FALSE(qibhost_program::FindLibrary("NOSUCHDRIVER", nowhere));
  EXPECT_FALSE(qibhost_program::FindLibrary("/no/such/libx.so", nowhere));
}

// The bytes are code page 437: \xDA\xC4\xBF is the top edge of a box and becomes three code points
// of three UTF-8 bytes each. Line feeds and ASCII pass through unchanged.
TEST(QibcoreConfigTest, BannerBytesBecomeUtf8) {
  EXPECT_EQ(qibhost_program::Cp437ToUtf8("\xDA\xC4\xBF\n\xB3 V \xB3\n\xC0\xC4\xD9"),
            "\u250C\u2500\u2510\n\u2502 V \u2502\n\u2514\u2500\u2518");
  EXPECT_EQ(qibhost_program::Cp437ToUtf8("\b\xC9\xCD\xBB\xB0\xB1\xB2\xDB"),
            "\u2554\u2550\u2557\u2591\u2592\u2593\u2588")
      << "the backspace is dropped";
  EXPECT_EQ(qibhost_program::Cp437ToUtf8("\x80\xE1\xFF"), "\u00C7\u00DF\u00A0");
}

// A missing example file reads as empty text, which parses without errors. The counts of slots and
// gates below are what catch it.
TEST(QibcoreConfigTest, ExampleFilesParse) {
  for (const char* kind : {"ey36", "ey24"}) {
    auto read = [&](const char* file) {
      std::ifstream in(std::string(QIBCORE_EXAMPLES_DIR) + "/" + kind + "/" + file);
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    };
    auto defs = ParseDefinitions(read("qibcore.def"), "qibcore.def");
    EXPECT_TRUE(defs.errors.empty()) << kind << ": " << defs.errors[0].Format();
    EXPECT_EQ(defs.slots.size(), 1u) << kind;
    auto gates = ParseGates(read("qibcore.gates"), "qibcore.gates");
    EXPECT_TRUE(gates.errors.empty()) << kind << ": " << gates.errors[0].Format();
    EXPECT_GE(gates.gates.size(), 8u) << kind;
  }
}

}  // namespace

// 110 repeats come 100 ms apart. The 100th falls at 10 s and is reported as 100 repeats; the last
// 10 wait until another line arrives. The tick at 11.5 s adds nothing, as just 1.5 s have passed
// since the report.
TEST(QibcoreLogTest, RepeatedLinesAreFoldedOncePerInterval) {
  using qibhost_program::LineFolder;
  using qibhost_program::LogLine;
  using namespace std::chrono_literals;
  LineFolder folder(10s);
  // Time is passed in with each call, so 12 seconds of log run without any waiting.
  const LineFolder::Clock::time_point t0{};
  const LogLine same{4, "read failed: driver 1 address 'X' rc 1"};
  std::vector<LogLine> out;
  auto feed = [&](const LogLine& l, std::chrono::milliseconds at) {
    for (auto& o : folder.Feed(l, t0 + at)) out.push_back(o);
  };
  feed(same, 0ms);
  for (int i = 1; i <= 110; ++i) feed(same, std::chrono::milliseconds(i * 100));  // 11 s
  for (auto& o : folder.Tick(t0 + 11500ms)) out.push_back(o);
  feed({3, "other"}, 12s);
  for (auto& o : folder.Finish()) out.push_back(o);
  const std::vector<LogLine> expected = {
      same,
      {4, "last line repeated 100 times"},  // at 10 s, once
      {4, "last line repeated 10 times"},   // the rest, when another line ends the run
      {3, "other"},
  };
  EXPECT_EQ(out, expected);
  // The results are syslog priorities, where a lower number is more severe: 3 prints as "error"
  // and 4 as "warning" in the journal test below.
  EXPECT_EQ(qibhost_program::PriorityOfClass(0), 3);
  EXPECT_EQ(qibhost_program::PriorityOfClass(8), 4);
  EXPECT_EQ(qibhost_program::PriorityOfClass(32), 6);
  EXPECT_EQ(qibhost_program::PriorityOfClass(64), 7);
}

TEST(QibcoreLogTest, JournalPrefixesAndLevel) {
  char* text = nullptr;
  size_t size = 0;
  // The stream's text and size are valid only after a flush or close, and the buffer then belongs
  // to the caller, who frees it.
  std::FILE* err = ::open_memstream(&text, &size);
  {
    // The block ends the logger's life before the stream it writes to is closed.
    qibhost_program::LogSettings settings;
    settings.journal = true;
    settings.level = 4;
    qibhost_program::Logger log(settings, err, err);
    log.Log(3, "port gone");
    log.Log(6, "left out below the level");
    log.Warning("late");
    // Control characters must come out as visible escapes. A raw line feed would split the
    // message, and its second half would reach the journal without a priority prefix.
    log.Log(4, "Receive() Error msg 'E10\n\r' received\x1b");
    log.Finish();
  }
  std::fclose(err);
  EXPECT_EQ(std::string(text, size),
            "<3>error: port gone\n<4>warning: late\n"
            "<4>warning: Receive() Error msg 'E10\\n\\r' received\\x1B\n");
  std::free(text);
}

// What the log looks like depends on where stderr goes: journald names its stream in
// JOURNAL_STREAM, a terminal gets time stamps, anything else neither.
TEST(QibcoreLogTest, SettingsFollowWhereStderrGoes) {
  // mkstemp replaces the X's in place, so the name must be a writable array. The name is unlinked
  // at once; the open descriptor keeps the file, and its device and inode, alive.
  char fileName[] = "/tmp/qib_log_XXXXXX";
  const int file = ::mkstemp(fileName);
  ASSERT_GE(file, 0);
  ::unlink(fileName);
  // A pseudo-terminal gives the test a descriptor that counts as a terminal even when the test
  // itself runs without one.
  int master = -1, terminal = -1;
  ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(file, &st), 0);
  // JOURNAL_STREAM holds "device:inode". Naming the temporary file that way makes it pass for the
  // journal's stream without a running journald.
  const std::string fileStream =
      std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  struct Case {
    int fd;
    const char* journalStream;  // nullptr: not set
    bool journal, timestamps;
  } cases[] = {
      {file, fileStream.c_str(), true, false},
      {file, "1:2", false, false},  // a stream inherited from elsewhere
      {file, nullptr, false, false},
      {terminal, nullptr, false, true},
      {terminal, fileStream.c_str(), false, true},
  };
  // The real stderr is kept aside and put back right after each detection, before the expectations
  // run, so descriptor 2 points at the file or terminal just for that call.
  const int saved = ::dup(STDERR_FILENO);
  for (const auto& c : cases) {
    if (c.journalStream)
      ::setenv("JOURNAL_STREAM", c.journalStream, 1);
    else
      ::unsetenv("JOURNAL_STREAM");
    ::dup2(c.fd, STDERR_FILENO);
    // The variable alone decides nothing: it must name the very file behind stderr. With the
    // terminal on descriptor 2, the file's numbers do not match, so time stamps are used.
    const auto settings = qibhost_program::DetectLogSettings();
    ::dup2(saved, STDERR_FILENO);
    EXPECT_EQ(settings.journal, c.journal) << (c.journalStream ? c.journalStream : "-");
    EXPECT_EQ(settings.timestamps, c.timestamps) << (c.journalStream ? c.journalStream : "-");
  }
  ::unsetenv("JOURNAL_STREAM");
  for (int fd : {saved, file, master, terminal}) ::close(fd);
}
