// The modem with its Routels over RFC 2217, seen through the serial library the drivers use:
// exact echo and result bytes, carrier detect and ring as modem lines, a Routel answering
// telegrams once the call is up, DTR drop; and routel_sim as a program.
#include "sim/routel/modem_server.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "frame/serial_library.h"
#include "hex_text.h"
#include "scratch_directory.h"
#include "sim_program.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Hex;
using testing_support::ToHex;
using testing_support::WaitUntil;

// Times are kept to fractions of a second so that rings, refusals and dropped carriers run
// quickly. Routel 1 connects, while Routel 2 is set to be busy when dialled.
constexpr char kConfig[] =
    "line 115200 8N1\n"
    "connect-ms 300\n"
    "busy-ms 100\n"
    "no-answer-ms 400\n"
    "ring-period-ms 400\n"
    "ring-on-ms 200\n"
    "routel 1 phone 5551001 id ROUTEL-NORD pc 32512\n"
    "routel 2 phone 5551002 id ROUTEL-SUED pc 32513 answer busy\n";

class ModemServerTest : public testing::Test {
 protected:
  // The order is fixed: the server has to run before its URL goes into the map, and the map has to
  // be written before OpenPort looks up COM7 in that directory.
  void SetUp() override {
    auto config = sim::routel::ParseRoutelSimConfig(kConfig);
    ASSERT_TRUE(config.errors.empty());
    server = std::make_unique<sim::routel::ModemServer>(config);
    ASSERT_TRUE(server->Start());
    dir.Write("ports.map", "COM7 = " + server->Url() + "\n");
    auto opened = frame::OpenPort("COM7", {115200, 8, 0, 0}, dir.Path());
    ASSERT_EQ(opened.code, 0);
    port = opened.port;
    frame::SetReadTimeout(*port, 300);
  }
  void TearDown() override {
    // The port is null when SetUp stopped early.
    if (port) frame::ClosePort(*port);
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(frame::WritePort(*port, reinterpret_cast<const uint8_t*>(bytes.data()),
                               bytes.size()),
              0);
  }
  // Telegrams contain zero bytes; the string is built from iterators, so it keeps them and its
  // full length.
  void Write(const std::vector<uint8_t>& bytes) { Write(std::string(bytes.begin(), bytes.end())); }
  std::string ReadHex(std::size_t count) {
    const std::string bytes = Read(count);
    return ToHex({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  }
  // The result is cut to the bytes that really came, so a caller may ask for more than it expects
  // and see a short answer as such.
  std::string Read(std::size_t count) {
    std::string buffer(count, '\0');
    std::size_t received = 0;
    frame::ReadPort(*port, reinterpret_cast<uint8_t*>(buffer.data()), count, &received);
    buffer.resize(received);
    return buffer;
  }
  // Waits until the carrier has the wanted state while CTS and DSR are both up, so a lost call
  // must not take those two lines down with it.
  bool Carrier(bool on) {
    return WaitUntil([&] {
      platform::ModemStatus s;
      return port->GetModemStatus(s) && s.carrier == on && s.cts && s.dsr;
    });
  }

  testing_support::ScratchDirectory dir;
  std::unique_ptr<sim::routel::ModemServer> server;
  frame::PortPtr port;
};

TEST_F(ModemServerTest, DialledRoutelAnswersTelegramsUntilDtrDrops) {
  Write("ATZ\r");
  EXPECT_EQ(Read(10), "ATZ\r\r\nOK\r\n");
  Write("ATDT5551002\r");
  // The counts are echo plus result: 12 bytes for the dial command with its CR and 8 for the BUSY
  // line make 20. With CONNECT it is 12 and 11, thus 23.
  EXPECT_EQ(Read(20), "ATDT5551002\r\r\nBUSY\r\n");
  Write("ATDT5551001\r");
  EXPECT_EQ(Read(23), "ATDT5551001\r\r\nCONNECT\r\n");
  // The telegrams below only reach the Routel during a call, so the carrier is confirmed first.
  ASSERT_TRUE(Carrier(true));
  EXPECT_EQ(server->Snapshot().connected, 1);
  // The page pointers of the Routel, then its identification in page 1 DW56.
  Write(Hex("55 55 55 55 F4 00 40 00 01 00 C2"));
  EXPECT_EQ(ReadHex(11), "00 F4 00 40 00 01 40 00 02 10 C2");
  Write(Hex("55 55 55 55 F4 38 01 00 01 01 C2"));
  EXPECT_EQ(ReadHex(16), "00 F4 38 01 00 01 40 00 02 10 02 54 55 4F 52 C3");  // "ROUT" reversed
  // DTR drop ends the call.
  ASSERT_TRUE(port->SetDtr(false));
  EXPECT_EQ(Read(14), "\r\nNO CARRIER\r\n");
  ASSERT_TRUE(Carrier(false));
  ASSERT_TRUE(port->SetDtr(true));
  Write("+++");
  // The echo shows that the modem is back in command mode; during a call these characters would go
  // to the far end as data.
  EXPECT_EQ(Read(3), "+++");
  // Two numbers were dialled, but the busy one does not count as a call.
  EXPECT_EQ(server->Snapshot().calls, 1);
}

TEST_F(ModemServerTest, ARoutelCallsAndItsCarrierDropsMidCall) {
  // With S0 at 1 the modem answers by itself after the first ring. The setting stays in force for
  // the second call below.
  Write("ATS0=1\r");
  EXPECT_EQ(Read(13), "ATS0=1\r\r\nOK\r\n");
  EXPECT_EQ(server->Execute("call 1 carrier 500"), "ok Routel 1 calls");
  // The ring line is up for only 200 ms of each 400 ms period, so it is looked for before the RING
  // text is read; the text waits in the port meanwhile.
  EXPECT_TRUE(WaitUntil([&] {
    platform::ModemStatus s;
    return port->GetModemStatus(s) && s.ring;
  }));
  EXPECT_EQ(Read(19), "\r\nRING\r\n\r\nCONNECT\r\n");
  ASSERT_TRUE(Carrier(true));
  // This has to run within the 500 ms that the first call's carrier lasts, as only an occupied
  // line refuses the call.
  EXPECT_EQ(server->Execute("call 2"), "error: the line is busy");
  EXPECT_EQ(Read(14), "\r\nNO CARRIER\r\n");
  ASSERT_TRUE(Carrier(false));
  // The operator drops a call the same way.
  EXPECT_EQ(server->Execute("call 2"), "ok Routel 2 calls");
  ASSERT_TRUE(Carrier(true));
  EXPECT_EQ(server->Execute("drop"), "ok carrier lost");
  ASSERT_TRUE(Carrier(false));
  // The call refused as busy is left out, so two remain.
  EXPECT_EQ(server->Snapshot().calls, 2);
}

TEST_F(ModemServerTest, OperatorCommandsAreCheckedAndReachTheRoutel) {
  struct Case {
    const char* command;
    const char* reply;
  };
  // The cases share one server and run in order: status comes first, while nothing has changed
  // yet, and "answer 1 none" stays in force for the dial after the loop.
  const Case cases[] = {
      {"status", "ok state command routel 0 dcd 0 ri 0 dtr 1 s0 0 calls 0"},
      {"call 9", "error: no Routel 9"},
      {"call", "error: call needs a Routel number"},
      {"call 1 carrier", "error: call ROUTEL [carrier MS]"},
      {"drop", "error: no call"},
      {"answer 1 maybe", "error: answer ROUTEL connect|busy|none"},
      {"answer 1 none", "ok"},
      {"modem loud", "error: modem normal|mute|garbage"},
      {"routel 1 silence 2", "ok"},
      {"routel 1", "error: routel ROUTEL COMMAND..."},
      {"fly", "error: unknown command 'fly'"},
  };
  // The client's DTR reaches the server over the network some time after the port opens, and the
  // status reply below expects "dtr 1".
  ASSERT_TRUE(
      server->WaitUntil([](const sim::routel::ModemSnapshot& s) { return s.dtr; }, 5s));
  for (const auto& c : cases) EXPECT_EQ(server->Execute(c.command), c.reply) << c.command;
  // Nobody answers at Routel 1 now.
  Write("ATDT5551001\r");
  // 12 bytes of echo and 14 of NO CARRIER. The number is known, but Routel 1 no longer answers it.
  EXPECT_EQ(Read(26), "ATDT5551001\r\r\nNO CARRIER\r\n");
  EXPECT_EQ(server->Execute("modem garbage"), "ok");
  Write("ATZ\r");
  // Ten bytes are asked for, as for a normal ATZ, but the faulty modem sends only these three, in
  // place of both echo and result.
  EXPECT_EQ(ReadHex(10), "13 7F FE");
}

// routel_sim with the example configuration: serves, takes operator commands, stops on SIGTERM.
TEST(RoutelSimProgram, ServesTheExampleAndTakesOperatorCommands) {
  testing_support::SimProgram sim;
  ASSERT_TRUE(sim.Start(ROUTEL_SIM, {"--config", EXAMPLE_CONFIG, "--command", "answer 2 busy"}));
  EXPECT_FALSE(sim.Pty());
  EXPECT_EQ(sim.Port().rfind("rfc2217://127.0.0.1:", 0), 0u) << sim.Port();
  EXPECT_EQ(sim.Command("status").value_or("").rfind("ok state command routel 0", 0), 0u);
  const std::optional<int> status = sim.Stop();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(RoutelSimProgram, HelpAndBadConfigurations) {
  testing_support::ScratchDirectory dir;
  dir.Write("bad.conf", "routel 1 id X\n");
  struct Case {
    std::vector<std::string> args;
    int exit;
  };
  const Case cases[] = {
      {{"--help"}, 0},
      {{}, 2},
      {{"--config", dir.File("bad.conf")}, 2},
      {{"--config", dir.File("missing.conf")}, 2},
      {{"--config", EXAMPLE_CONFIG, "--command", "modem loud"}, 2},
      {{"--port", "x"}, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(testing_support::ExitCodeOf(ROUTEL_SIM, c.args), c.exit)
        << (c.args.empty() ? "" : c.args[0]);
}

}  // namespace
