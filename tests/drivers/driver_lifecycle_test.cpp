/*
 * Runs driver instances through their whole life, from cold start through requests to the end
 * call, against the test runtime. The fixture gives each test a scratch directory, a reset runtime
 * and an err sink; HostBlock owns the memory in which the driver keeps its instance. Answers are 0
 * for success, 1 for a request that a running instance turns down, and 2 when the request or start
 * is refused. Driver threads report on their own, so tests poll for messages that may come late
 * and look directly for those a call must have produced before it returned.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "driver_kind.h"
#include "platform/files.h"

namespace {

using namespace drivers_test;

// The drivers' 10-second watcher period runs a hundred times faster. Set
// before the libraries first read their clock.
const bool kCompressed = [] { return ::setenv("PLATFORM_TIME_COMPRESSION", "100", 1) == 0; }();

// A file that cannot be opened reads as an empty string, so a missing file shows up in the
// caller's line count.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

// Returns void because ASSERT_NE needs it. A failed open ends this helper but not the test that
// called it.
void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Each line must be closed by CR LF: "a\r\nb\r\n" gives two lines and leaves start at 6, the size.
// An unterminated tail is left out of the result and reported as a failure.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  EXPECT_EQ(start, bytes.size()) << "bytes after the last CR LF";
  return lines;
}

// Replaces the flag at the end of the line for id.
void SetFlagInFile(const std::string& path, int id, int flag, std::time_t time) {
  std::string bytes = ReadBytes(path);
  const std::string head = std::to_string(id) + " | ";
  // The CR LF in front keeps "50 | " from matching inside "450 | ". It also means that id 0, on
  // the first line, cannot be found.
  std::size_t at = bytes.rfind("\r\n" + head);
  ASSERT_NE(at, std::string::npos);
  std::size_t end = bytes.find("\r\n", at + 2);
  // The search runs backwards from the line's end, so a " | " within the message text does no
  // harm. What lies between bar + 3 and end is the flag.
  std::size_t bar = bytes.rfind(" | ", end);
  bytes.replace(bar + 3, end - bar - 3, std::to_string(flag));
  WriteBytes(path, bytes);
  // Comes after the write, which would itself set the time to now. An explicit time makes the
  // change visible however coarse the file system's clock is.
  ASSERT_TRUE(platform::SetFileLastWriteTime(path, time));
}

// A host block that is ended before it is freed, also when a test stops
// half-way: no driver thread may outlive it.
class HostBlock {
 public:
  HostBlock(const LoadedDriver& driver, std::size_t size)
      : driver_(driver), block_(NewBlock(size)) {}
  // The destructor body runs before block_ is released, so the instance ends while its memory
  // still exists. After a test's own End this second one just answers 2.
  ~HostBlock() { driver_.Call(block_.get(), VPI_END_VPI, 0, nullptr); }
  void* get() const { return block_.get(); }

 private:
  const LoadedDriver& driver_;
  Block block_;
};

// The directory is entered before SetUp runs and left after the err sink is gone. HostBlock
// objects are locals of the test body, so they are ended before TearDown resets the runtime.
class DriverLifecycleTest : public ::testing::TestWithParam<const DriverKind*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kCompressed);
    ASSERT_TRUE(driver.Loaded());
    qibhost::Reset();
    // Reset has just dropped the sink that err set up in its constructor. Without this line no
    // message would reach the tests.
    err.Install();
    err.Clear();
    // A started ey36link instance reads its configuration file. Without gates its init window
    // would be one compressed second (10 ms here), after which the instance shuts itself down
    // and drops its client; on a loaded machine that comes before the test looks. The longest
    // window keeps it running for the whole test; everything else keeps its default.
    if (&kind == &kEy36)
      for (int nn = 1; nn <= 32; ++nn) {
        // All 32 numbers get a file, so a test may pick its driver number freely within that
        // range.
        char name[32];
        std::snprintf(name, sizeof name, "vpiS36%02d.int", nn);
        WriteBytes(directory.File(name), "MAX_INIT_TIME = 100\r\n");
      }
  }
  void TearDown() override { qibhost::Reset(); }

  // Takes params by value, so a temporary such as IdleStart() can be passed and the driver gets
  // the address of a copy that lasts for the call.
  int32_t Start(void* block, int driverNumber, StartParams params) {
    return driver.Call(block, VPI_COLD_START, static_cast<uint32_t>(driverNumber), &params);
  }
  int32_t End(void* block) { return driver.Call(block, VPI_END_VPI, 0, nullptr); }
  // Passes driver number 0, as End does. Messages still carry the number given at the cold start,
  // so that one is kept in the instance.
  int32_t WarmStart(void* block, uint32_t station) {
    WarmStartParams params{station};
    return driver.Call(block, VPI_WARM_START, 0, &params);
  }

  const DriverKind& kind = *GetParam();
  const LoadedDriver& driver = Library(kind);
  ScratchDirectory directory;
  ErrLines err;
};

// The first start in an empty directory writes one line per catalogue entry, with the id equal to
// the line's index. The second half separates the two refusals: 1 from an idle instance, 2 once
// the block is empty.
TEST_P(DriverLifecycleTest, IdleStartWritesTheEmmFileAndAnswersGateRequests) {
  HostBlock block(driver, kind.instanceSize);
  ASSERT_EQ(Start(block.get(), 5, IdleStart()), 0);

  const std::string name = EmmName(kind, 5);
  std::vector<std::string> lines = SplitCrLf(ReadBytes(directory.File(name)));
  // Has to be fatal, since id indexes kind.entries in the loop below.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kind.messageCount));
  int disabled = 0;
  for (std::size_t id = 0; id < lines.size(); ++id) {
    const frame::CatalogueEntry& entry = kind.entries[id];
    ASSERT_EQ(lines[id],
              std::to_string(id) + " | " + entry.text + " | " + (entry.enabledAtLoad ? "1" : "0"));
    disabled += !entry.enabledAtLoad;
  }
  EXPECT_EQ(disabled, kind.disabledAtLoad);

  GateIoRecord io{};
  io.text = "0001:AI1";
  EXPECT_EQ(driver.Call(block.get(), VPI_SINGLE_READ, 5, &io), 1);
  EXPECT_EQ(driver.Call(block.get(), VPI_BLOCK_READ, 5, &io), 1);
  EXPECT_EQ(driver.Call(block.get(), VPI_SINGLE_WRITE, 5, &io), 1);
  EXPECT_EQ(driver.Call(block.get(), VPI_BLOCK_WRITE, 5, &io), 1);
  EXPECT_EQ(WarmStart(block.get(), 9), 0);
  for (uint32_t code : {0u, 8u, 9u, 16u, 17u, 18u, 19u})
    EXPECT_EQ(driver.Call(block.get(), code, 5, &io), 2) << "code " << code;

  EXPECT_EQ(End(block.get()), 0);
  // The block holds no instance any more.
  EXPECT_EQ(driver.Call(block.get(), VPI_SINGLE_READ, 5, &io), 2);
  // The first End emptied the block, so a second one finds nothing to end.
  EXPECT_EQ(End(block.get()), 2);
}

// The file starts with 400 lines whose text differs from the catalogue. The driver has to keep
// them byte for byte and append the rest: 267 lines for ey36link, 167 for ey24link.
TEST_P(DriverLifecycleTest, ShortEmmFileIsCompletedWithoutRewritingItsLines) {
  const std::string path = directory.File(EmmName(kind, 5));
  // The load-time flags, so that later tests of this process see them.
  std::string head;
  for (int id = 0; id < 400; ++id)
    head += std::to_string(id) + " | kept text | " + (kind.entries[id].enabledAtLoad ? "1" : "0") +
            "\r\n";
  WriteBytes(path, head);
  HostBlock block(driver, kind.instanceSize);
  ASSERT_EQ(Start(block.get(), 5, IdleStart()), 0);
  EXPECT_EQ(End(block.get()), 0);
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  std::vector<std::string> lines = SplitCrLf(bytes);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kind.messageCount));
  EXPECT_EQ(lines[400], std::string("400 | ") + kind.entries[400].text + " | 1");
}

TEST_P(DriverLifecycleTest, SecondColdStartOnARunningBlockIsRefused) {
  HostBlock block(driver, kind.instanceSize);
  ASSERT_EQ(Start(block.get(), 2, IdleStart()), 0);
  // The refusal must leave the running instance untouched, which the 0 from End confirms.
  EXPECT_EQ(Start(block.get(), 2, IdleStart()), 2);
  EXPECT_EQ(End(block.get()), 0);
}

TEST_P(DriverLifecycleTest, SeveralDriverNumbersRunAtOnce) {
  HostBlock first(driver, kind.instanceSize);
  HostBlock second(driver, kind.instanceSize);
  ASSERT_EQ(Start(first.get(), 1, IdleStart()), 0);
  ASSERT_EQ(Start(second.get(), 2, IdleStart()), 0);
  EXPECT_TRUE(platform::FileExists(directory.File(EmmName(kind, 1))));
  EXPECT_TRUE(platform::FileExists(directory.File(EmmName(kind, 2))));
  // Ends the second instance first, then asks the first one: 1 means it is still there, 2 would
  // mean its state went with the other.
  EXPECT_EQ(End(second.get()), 0);
  GateIoRecord io{};
  io.text = "X";
  EXPECT_EQ(driver.Call(first.get(), VPI_SINGLE_READ, 1, &io), 1);
  EXPECT_EQ(End(first.get()), 0);
}

// A failed start still leaves something in the block: End answers 0 here, not the 2 of an empty
// block. The host must therefore call it after a failure too.
TEST_P(DriverLifecycleTest, PortThatCannotBeOpenedFailsTheStartAndEndVpiCleansUp) {
  HostBlock block(driver, kind.instanceSize);
  StartParams params = IdleStart();
  params.usePort = 1;
  std::snprintf(params.portName, sizeof params.portName, "/nonexist");
  EXPECT_EQ(Start(block.get(), 7, params), 2);
  const std::string expected =
      &kind == &kEy36 ? "<Msg ID = 437> VPIS3607: ColdStart():  Failed to open /nonexist"
                      : "<Msg ID = 480> VPIS2N07> ColdStart() error opening COM port";
  EXPECT_TRUE(err.Has(expected));
  EXPECT_EQ(End(block.get()), 0);
  EXPECT_TRUE(qibhost::Clients().empty());
}

TEST_P(DriverLifecycleTest, StartOnTheNullPortServesThePortRequests) {
  HostBlock block(driver, kind.instanceSize);
  StartParams params = IdleStart();
  // The port name stays "NUL" from IdleStart, so the port opens without any hardware and the
  // runtime gets a client.
  params.usePort = 1;
  ASSERT_EQ(Start(block.get(), 8, params), 0);
  EXPECT_EQ(qibhost::Clients().size(), 1u);
  EXPECT_EQ(WarmStart(block.get(), 1), 0);
  EXPECT_EQ(driver.Call(block.get(), VPI_CLOSE_COM, 8, nullptr), 0);
  // A warm start is accepted while the port is closed, before the reopen.
  EXPECT_EQ(WarmStart(block.get(), 1), 0);
  EXPECT_EQ(driver.Call(block.get(), VPI_REOPEN_COM, 8, nullptr), 0);
  ComParams change{};
  std::snprintf(change.portName, sizeof change.portName, "NUL");
  change.timeout = -1;
  EXPECT_EQ(driver.Call(block.get(), VPI_CHANGE_VPI_PARAMS, 8, &change), 0);
  // Missing parameters are refused with 2, and the instance lives on to be ended normally.
  EXPECT_EQ(driver.Call(block.get(), VPI_CHANGE_VPI_PARAMS, 8, nullptr), 2);
  EXPECT_EQ(End(block.get()), 0);
  EXPECT_TRUE(qibhost::Clients().empty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverLifecycleTest, ::testing::Values(&kEy36, &kEy24),
                         [](const auto& info) { return std::string(info.param->name); });

// A suite of its own: the inherited tests are not run again, and the instantiation below limits it
// to ey24link, whose messages and instance type it relies on.
class Ey24LifecycleTest : public DriverLifecycleTest {};

TEST_P(Ey24LifecycleTest, IdleStartAndEndReportInOrder) {
  HostBlock block(driver, kind.instanceSize);
  ASSERT_EQ(Start(block.get(), 5, IdleStart()), 0);
  // This message comes from the driver's own thread and may arrive after Start has returned, so it
  // is waited for.
  ASSERT_TRUE(WaitUntil([&] { return err.Count("<Msg ID = 180> ") == 1; }));
  EXPECT_TRUE(
      err.Has("<Msg ID = 478> VpiS2N: SAUTER 2400-S2N driver,Version compiled on Oct 20 "
              "2005 at 16:36:46"));
  // Has compares whole lines, so the line with id 478 above does not satisfy this. The same
  // opening must also arrive as a line without an id.
  EXPECT_TRUE(err.Has("VpiS2N: SAUTER 2400-S2N driver,"));
  EXPECT_TRUE(err.Has("<Msg ID = 180> VPIS2N05> ErrorManagementThread() thread started"));

  GateIoRecord io{};
  io.text = "B001";
  GateParseRecord parse{};
  parse.text = "B001";
  // With its gate id the address is parsed even on an idle instance, and refused.
  parse.gateId = 7;
  EXPECT_EQ(driver.Call(block.get(), VPI_SINGLE_ADDRESS_PARSER, 5, &parse), 1);
  EXPECT_TRUE(err.Has("<Msg ID = 294> VPIS2N05> Parse() error, illegal character 1 in 'B001'"));
  EXPECT_EQ(driver.Call(block.get(), VPI_BLOCK_WRITE, 5, &io), 1);
  EXPECT_TRUE(
      err.Has("<Msg ID = 509> VPIS2N05> BlockWrite() not supported by this driver, "
              "block 'B001'"));
  // 70000 does not fit in 16 bits and would show as 4464 if cut. The message must carry the full
  // number.
  EXPECT_EQ(WarmStart(block.get(), 70000), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 500> VPIS2N05> WarmStart() called. station '70000'"));

  // No end order ever comes for an instance without a client.
  err.Clear();
  // The sink was cleared just before, so front and back are the first and last lines of this call.
  // The thread's exit message is looked up without waiting, so EndVpi has to see the thread out
  // before it returns.
  EXPECT_EQ(End(block.get()), 0);
  std::vector<std::string> texts = err.Texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), "<Msg ID = 260> VPIS2N05> EndVpi() entered");
  EXPECT_EQ(texts.back(), "<Msg ID = 261> VPIS2N05> EndVpi() exited, 0");
  EXPECT_TRUE(err.Has("<Msg ID = 171> VPIS2N05> ErrorManagementThread() thread exiting"));
}

TEST_P(Ey24LifecycleTest, ShortTimeOutIsRaisedTo500WithMessage479) {
  HostBlock block(driver, kind.instanceSize);
  StartParams params = IdleStart();
  params.usePort = 1;
  params.timeout = 200;
  Start(block.get(), 5, params);
  // The driver builds its instance at the start of the block, so the block can be read as that
  // type. The 200 asked for has become 500.
  EXPECT_EQ(static_cast<ey24::DriverInstance*>(block.get())->com.timeout.load(), 500);
  EXPECT_TRUE(
      err.Has("<Msg ID = 479> VPIS2N05> Coldstart() warning, time-out should be at least "
              "5 sec"));
  End(block.get());
}

// The end order reaches the instance through its client, which exists because usePort is 1. The
// watcher then stops by itself, yet the block still holds the instance, so End answers 0 and
// removes the client.
TEST_P(Ey24LifecycleTest, EndOrderStopsTheWatcherOfAnInstanceWithAClient) {
  HostBlock block(driver, kind.instanceSize);
  StartParams params = IdleStart();
  params.usePort = 1;
  Start(block.get(), 6, params);
  ASSERT_TRUE(qibhost::FindClient("VPIS2N No_06").has_value());
  ASSERT_EQ(qibhost::PostEnd("VPIS2N No_06"), 1);
  EXPECT_TRUE(WaitUntil([&] { return err.Count("<Msg ID = 171> VPIS2N06>") == 1; }));
  EXPECT_EQ(End(block.get()), 0);
  EXPECT_FALSE(qibhost::FindClient("VPIS2N No_06").has_value());
}

// Uses message 500, which a warm start reports at once, as a probe for the flag in use. The
// library stays loaded between tests, so the flag is put back to 1 at the end.
TEST_P(Ey24LifecycleTest, WatcherPicksUpAChangedFlagInEitherTimeDirection) {
  HostBlock block(driver, kind.instanceSize);
  ASSERT_EQ(Start(block.get(), 5, IdleStart()), 0);
  const std::string path = directory.File(EmmName(kind, 5));
  const std::time_t now = std::time(nullptr);

  SetFlagInFile(path, 500, 0, now + 3600);
  ASSERT_TRUE(WaitUntil([&] {
    // Each round clears the sink before its probe. Otherwise the line from an earlier round, sent
    // before the watcher saw the file, would keep the count above 0.
    err.Clear();
    WarmStart(block.get(), 1);
    return err.Count("<Msg ID = 500> ") == 0;
  }));
  // Going back in time counts as a change as well.
  SetFlagInFile(path, 500, 1, now - 3600);
  // Needs no Clear: the last round above ended with no such line, so the first one to appear
  // proves the flag is on again.
  EXPECT_TRUE(WaitUntil([&] {
    WarmStart(block.get(), 1);
    return err.Count("<Msg ID = 500> ") > 0;
  }));
  EXPECT_EQ(End(block.get()), 0);
}

TEST_P(Ey24LifecycleTest, EndOrderShutsTheStartedInstanceDownBeforeEndVpi) {
  HostBlock block(driver, kind.instanceSize);
  StartParams params = IdleStart();
  params.usePort = 1;
  ASSERT_EQ(Start(block.get(), 9, params), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 483> VPIS2N09> ColdStart() Driver started successfully!"));
  // The end order is posted once 114 has been seen. After it the test waits for 116 alone and
  // looks up 115 and 171 directly, so both must have been reported by then.
  ASSERT_TRUE(WaitUntil([&] { return err.Count("<Msg ID = 114> ") == 1; }));
  ASSERT_EQ(qibhost::PostEnd("VPIS2N No_09"), 1);
  ASSERT_TRUE(WaitUntil([&] { return err.Count("<Msg ID = 116> ") == 1; }));
  EXPECT_TRUE(
      err.Has("<Msg ID = 115> VPIS2N09: ThreadShutDown() shutdown msg. Shutting down all "
              "threads"));
  EXPECT_TRUE(err.Has("<Msg ID = 171> VPIS2N09> ErrorManagementThread() thread exiting"));
  EXPECT_TRUE(qibhost::Clients().empty());
  err.Clear();
  // Everything is already shut down, but the block still has to be released: the call answers 0
  // and reports its entry and exit as usual.
  EXPECT_EQ(End(block.get()), 0);
  std::vector<std::string> texts = err.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "<Msg ID = 260> VPIS2N09> EndVpi() entered");
  EXPECT_EQ(texts.back(), "<Msg ID = 261> VPIS2N09> EndVpi() exited, 0");
}

// The host may skip the end order. EndVpi then has to stop the threads itself and wait for them,
// since both exit messages are checked straight after it returns.
TEST_P(Ey24LifecycleTest, EndVpiWithoutEndOrderStillEndsEveryThread) {
  HostBlock block(driver, kind.instanceSize);
  StartParams params = IdleStart();
  params.usePort = 1;
  ASSERT_EQ(Start(block.get(), 10, params), 0);
  EXPECT_EQ(End(block.get()), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 116> VPIS2N10> ThreadShutDown() exiting"));
  EXPECT_TRUE(err.Has("<Msg ID = 171> VPIS2N10> ErrorManagementThread() thread exiting"));
  EXPECT_TRUE(qibhost::Clients().empty());
}

INSTANTIATE_TEST_SUITE_P(Driver, Ey24LifecycleTest, ::testing::Values(&kEy24),
                         [](const auto& info) { return std::string(info.param->name); });

// Bound to ey36link by its instantiation, because one test reads the block as ey36::DriverInstance
// and the others expect that driver's messages.
class Ey36LifecycleTest : public DriverLifecycleTest {};

TEST_P(Ey36LifecycleTest, ShortTimeOutIsRaisedTo100Silently) {
  HostBlock block(driver, kind.instanceSize);
  StartParams params = IdleStart();
  params.usePort = 1;
  params.timeout = 50;
  Start(block.get(), 3, params);
  // The floor is lower than ey24link's 500: 50 becomes 100, and the loop below makes sure that no
  // line mentions it.
  EXPECT_EQ(static_cast<ey36::DriverInstance*>(block.get())->com.timeout.load(), 100);
  for (const std::string& text : err.Texts()) EXPECT_EQ(text.find("time-out"), std::string::npos);
  End(block.get());
}

// The mirror image of the ey24link watcher test: 452 is off at load, so it is switched on first
// and put back to 0 at the end for later tests.
TEST_P(Ey36LifecycleTest, WatcherEnablesADisabledMessageInEitherTimeDirection) {
  HostBlock block(driver, kind.instanceSize);
  ASSERT_EQ(Start(block.get(), 1, IdleStart()), 0);
  EXPECT_EQ(WarmStart(block.get(), 0x10007), 0);
  EXPECT_EQ(err.Count("<Msg ID = 452> "), 0);  // disabled at load

  const std::string path = directory.File(EmmName(kind, 1));
  const std::time_t now = std::time(nullptr);
  SetFlagInFile(path, 452, 1, now + 3600);
  // Needs no Clear, since the count was 0 before the file changed.
  ASSERT_TRUE(WaitUntil([&] {
    WarmStart(block.get(), 0x10007);
    return err.Count("<Msg ID = 452> ") > 0;
  }));
  // The station passed was 0x10007, and the message shows 7: just the low 16 bits are reported.
  EXPECT_TRUE(err.Has("<Msg ID = 452> VPIS3601: Warm Start. Station 7"));

  SetFlagInFile(path, 452, 0, now - 3600);
  EXPECT_TRUE(WaitUntil([&] {
    // Here the sink already holds lines with id 452 from the first half, so each round has to
    // start from an empty one.
    err.Clear();
    WarmStart(block.get(), 7);
    return err.Count("<Msg ID = 452> ") == 0;
  }));
  EXPECT_EQ(End(block.get()), 0);
}

// One address and two gate types show that the request reaches the parser and its result comes
// back: "$ALARM" is accepted as unsigned 32 and refused as analog 16.
TEST_P(Ey36LifecycleTest, AddressParsersAreWired) {
  HostBlock block(driver, kind.instanceSize);
  ASSERT_EQ(Start(block.get(), 4, IdleStart()), 0);
  GateParseRecord parse{};
  parse.text = "$ALARM";
  parse.gateType = VPI_GATE_UNSIGNED32;
  EXPECT_EQ(driver.Call(block.get(), VPI_SINGLE_ADDRESS_PARSER, 4, &parse), 0);
  // The cast makes the comparison hold for a signed field as well, where the same bits read as -1.
  EXPECT_EQ(static_cast<uint32_t>(parse.station), 0xFFFFFFFFu);
  parse.gateType = VPI_GATE_ANALOG16;
  EXPECT_EQ(driver.Call(block.get(), VPI_SINGLE_ADDRESS_PARSER, 4, &parse), 1);
  EXPECT_TRUE(
      err.Has("<Msg ID = 275> VPIS3604: SingleParse() failed. Tag '$ALARM' Tag type must "
              "be 'Unsinged 32'"));
  EXPECT_EQ(End(block.get()), 0);
}

TEST_P(Ey36LifecycleTest, StartOnTheNullPortRegistersTheClient) {
  HostBlock block(driver, kind.instanceSize);
  StartParams params = IdleStart();
  params.usePort = 1;
  ASSERT_EQ(Start(block.get(), 11, params), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 451> VPIS3611: ColdStart() Sauter EY3600 loaded successfully"));
  // The client's name carries the driver number, 11 here, and must be gone from the runtime once
  // End has returned.
  EXPECT_TRUE(qibhost::FindClient("SAUTER_No_11").has_value());
  EXPECT_EQ(End(block.get()), 0);
  EXPECT_TRUE(err.Has("<Msg ID = 454> VPIS3611: EndVpi() Exiting driver. rc = 0"));
  EXPECT_FALSE(qibhost::FindClient("SAUTER_No_11").has_value());
  // The host's close after EndVpi finds nothing left open.
  EXPECT_EQ(driver.Call(block.get(), VPI_CLOSE_COM, 11, nullptr), 0);
  // Closing an ended block is harmless and answers 0, but reopening needs an instance and gets 2.
  EXPECT_EQ(driver.Call(block.get(), VPI_REOPEN_COM, 11, nullptr), 2);
}

INSTANTIATE_TEST_SUITE_P(Driver, Ey36LifecycleTest, ::testing::Values(&kEy36),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
