// The simulated Hayes modem as pure state: the exact bytes it echoes and answers, its lines,
// calls both ways, the escape and DTR drop, and its faults.
#include "sim/routel/hayes_modem.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sim::routel::Answer;
using sim::routel::HayesModem;
using sim::routel::ModemFault;
using sim::routel::ModemOutput;
using State = HayesModem::State;

class HayesModemTest : public testing::Test {
 protected:
  HayesModemTest()
      : modem({}, [](const std::string& number) -> std::optional<HayesModem::Callee> {
          if (number == "5551001") return HayesModem::Callee{1, Answer::kConnect};
          if (number == "5551002") return HayesModem::Callee{2, Answer::kBusy};
          if (number == "5551003") return HayesModem::Callee{3, Answer::kNoAnswer};
          return std::nullopt;
        }) {}

  // What the modem sends the PC for these bytes at the current time.
  std::string Type(const std::string& text) {
    ModemOutput out;
    modem.FromDte({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, now, out);
    remote.append(out.toRemote.begin(), out.toRemote.end());
    return {out.toDte.begin(), out.toDte.end()};
  }
  std::string At(int64_t ms) {
    now = ms;
    ModemOutput out;
    modem.Tick(now, out);
    return {out.toDte.begin(), out.toDte.end()};
  }
  std::string Dtr(bool on) {
    ModemOutput out;
    modem.SetDtr(on, now, out);
    return {out.toDte.begin(), out.toDte.end()};
  }
  void Dial(const std::string& number) {
    ASSERT_EQ(Type("ATDT" + number + "\r"), "ATDT" + number + "\r");
    ASSERT_EQ(At(now + 2000), "\r\nCONNECT\r\n");
  }

  HayesModem modem;
  int64_t now = 0;
  std::string remote;
};

TEST_F(HayesModemTest, CommandsEchoAndAnswerWithTheirResultCodes) {
  struct Case {
    const char* typed;
    const char* sent;
  };
  const Case cases[] = {
      {"ATZ\r", "ATZ\r\r\nOK\r\n"},  // the 10 bytes the driver waits for
      {"AT\r", "AT\r\r\nOK\r\n"},
      {"ATS0=1\r", "ATS0=1\r\r\nOK\r\n"},
      {"ATH0\r", "ATH0\r\r\nOK\r\n"},
      {"ath0\r", "ath0\r\r\nOK\r\n"},
      // The "+++" the driver sends in command mode is echoed and taken as noise before "AT".
      {"+++", "+++"},
      {"ATH0\r", "ATH0\r\r\nOK\r\n"},
      {"ATS0?\r", "ATS0?\r\r\n001\r\n\r\nOK\r\n"},
      {"AT&F&C1&D2X4\r", "AT&F&C1&D2X4\r\r\nOK\r\n"},
      {"ATY\r", "ATY\r\r\nERROR\r\n"},
      {"ATS99=1\r", "ATS99=1\r\r\nERROR\r\n"},
      {"ATO\r", "ATO\r\r\nNO CARRIER\r\n"},
      {"ATA\r", "ATA\r\r\nNO CARRIER\r\n"},
      {"hello\r", "hello\r"},
      {"ATE0\r", "ATE0\r\r\nOK\r\n"},
      {"ATH0\r", "\r\nOK\r\n"},
      {"ATE1V0\r", "0\r"},
      {"AT\r", "AT\r0\r"},
      {"ATZ\r", "ATZ\r\r\nOK\r\n"},  // answered in the restored profile
  };
  for (const auto& c : cases) EXPECT_EQ(Type(c.typed), c.sent) << c.typed;
  EXPECT_EQ(modem.AutoAnswer(), 0);  // ATZ restored the stored profile
  EXPECT_EQ(modem.Commands().front(), "ATZ");
}

TEST_F(HayesModemTest, DialledNumbersConnectBusyOrGetNoCarrier) {
  struct Case {
    const char* number;
    int64_t after;
    const char* result;
    State state;
    int connected;
  };
  const Case cases[] = {
      {"5551001", 2000, "\r\nCONNECT\r\n", State::kOnline, 1},
      {"5551002", 1000, "\r\nBUSY\r\n", State::kCommand, 0},
      {"5551003", 30000, "\r\nNO CARRIER\r\n", State::kCommand, 0},
      {"999", 30000, "\r\nNO CARRIER\r\n", State::kCommand, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // The echo with its CR, then the result: what the driver's expected length counts.
    EXPECT_EQ(Type(std::string("ATDT") + c.number + "\r"), std::string("ATDT") + c.number + "\r");
    EXPECT_EQ(modem.CurrentState(), State::kDialling);
    EXPECT_EQ(modem.NextEventMs(), now + c.after);
    EXPECT_EQ(At(now + c.after - 1), "");
    EXPECT_FALSE(modem.Lines().dcd);
    EXPECT_EQ(At(now + 1), c.result);
    EXPECT_EQ(modem.CurrentState(), c.state);
    EXPECT_EQ(modem.Connected(), c.connected);
    EXPECT_EQ(modem.Lines().dcd, c.connected != 0);
    Dtr(false);
    Dtr(true);
  }
}

TEST_F(HayesModemTest, OnlineDataReachesTheFarEndAndDtrDropHangsUp) {
  Dial("5551001");
  EXPECT_EQ(Type("\x55\x55\x55\x55\xF7"), "");
  EXPECT_EQ(remote, "\x55\x55\x55\x55\xF7");
  // The driver's "+++": DTR off, the call ends with NO CARRIER; then "+++" in command mode is
  // echoed: the 17 bytes it reads.
  EXPECT_EQ(Dtr(false), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem.Lines().dcd);
  EXPECT_EQ(modem.Connected(), 0);
  EXPECT_EQ(Dtr(true), "");
  EXPECT_EQ(Type("+++"), "+++");
  EXPECT_EQ(Dtr(false), "");  // nothing to hang up
}

TEST_F(HayesModemTest, EscapeNeedsItsGuardTimesAndKeepsTheCall) {
  Dial("5551001");
  // Plus signs straight after data are data.
  now += 10;
  EXPECT_EQ(Type("a+++"), "");
  EXPECT_EQ(At(now + 3000), "");
  EXPECT_EQ(modem.CurrentState(), State::kOnline);
  // A second of silence, "+++", a second of silence: command mode, carrier kept.
  now += 1000;
  EXPECT_EQ(Type("+++"), "");
  EXPECT_EQ(At(now + 999), "");
  EXPECT_EQ(At(now + 1), "\r\nOK\r\n");
  EXPECT_EQ(modem.CurrentState(), State::kOnlineCommand);
  EXPECT_TRUE(modem.Lines().dcd);
  EXPECT_EQ(Type("ATO\r"), "ATO\r\r\nCONNECT\r\n");
  EXPECT_EQ(modem.CurrentState(), State::kOnline);
  // A byte within the guard after "+++" keeps it data.
  now += 1000;
  Type("+++");
  now += 500;
  Type("x");
  EXPECT_EQ(At(now + 2000), "");
  EXPECT_EQ(modem.CurrentState(), State::kOnline);
  EXPECT_EQ(remote, "a+++++++++x");  // escapes travel as data too
  now += 1000;
  Type("+++");
  At(now + 1000);
  EXPECT_EQ(Type("ATH0\r"), "ATH0\r\r\nOK\r\n");
  EXPECT_FALSE(modem.Lines().dcd);
}

TEST_F(HayesModemTest, IncomingCallsRingAndAreAnsweredAfterS0Rings) {
  EXPECT_EQ(Type("ATS0=2\r"), "ATS0=2\r\r\nOK\r\n");
  ASSERT_TRUE(modem.IncomingCall(7, std::nullopt, now));
  EXPECT_EQ(At(now), "\r\nRING\r\n");
  EXPECT_TRUE(modem.Lines().ri);
  EXPECT_EQ(At(1000), "");
  EXPECT_FALSE(modem.Lines().ri);
  EXPECT_FALSE(modem.IncomingCall(8, std::nullopt, now));  // the line is busy
  EXPECT_EQ(At(3000), "\r\nRING\r\n");
  EXPECT_FALSE(modem.Lines().dcd);
  EXPECT_EQ(At(4000), "\r\nCONNECT\r\n");
  EXPECT_TRUE(modem.Lines().dcd);
  EXPECT_EQ(modem.Connected(), 7);
}

TEST_F(HayesModemTest, WithoutAutoAnswerTheCallerGivesUpUnlessAnswered) {
  ASSERT_TRUE(modem.IncomingCall(7, std::nullopt, now));
  int rings = 0;
  for (int64_t t = 0; t <= 40000; t += 500) rings += At(t) == "\r\nRING\r\n";
  EXPECT_EQ(rings, 10);
  EXPECT_EQ(modem.CurrentState(), State::kCommand);
  ASSERT_TRUE(modem.IncomingCall(7, std::nullopt, now));
  At(now);
  EXPECT_EQ(Type("ATA\r"), "ATA\r\r\nCONNECT\r\n");
  EXPECT_EQ(modem.Connected(), 7);
}

TEST_F(HayesModemTest, ACarrierWithALimitDropsMidCall) {
  Type("ATS0=1\r");
  ASSERT_TRUE(modem.IncomingCall(4, 2500, now));
  EXPECT_EQ(At(0), "\r\nRING\r\n");
  EXPECT_EQ(At(1000), "\r\nCONNECT\r\n");
  EXPECT_EQ(modem.NextEventMs(), 3500);
  EXPECT_EQ(At(3499), "");
  EXPECT_TRUE(modem.Lines().dcd);
  EXPECT_EQ(At(3500), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem.Lines().dcd);
  // The far end hanging up on a dialled call.
  Dial("5551001");
  ModemOutput out;
  modem.LoseCarrier(now, out);
  EXPECT_EQ(std::string(out.toDte.begin(), out.toDte.end()), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(modem.Connected(), 0);
}

TEST_F(HayesModemTest, FaultyModemsAnswerNothingOrGarbage) {
  modem.SetFault(ModemFault::kMute);
  EXPECT_EQ(Type("ATZ\r"), "");
  EXPECT_EQ(Type("ATDT5551001\r"), "");
  EXPECT_EQ(At(5000), "");
  EXPECT_EQ(modem.CurrentState(), State::kCommand);
  modem.SetFault(ModemFault::kGarbage);
  EXPECT_EQ(Type("ATZ\r"), "\x13\x7F\xFE");
  EXPECT_EQ(Type("ATDT5551001\r"), "\x13\x7F\xFE");
  EXPECT_EQ(At(10000), "");
  EXPECT_FALSE(modem.Lines().dcd);
  modem.SetFault(ModemFault::kNone);
  EXPECT_EQ(Type("ATZ\r"), "ATZ\r\r\nOK\r\n");
}

TEST_F(HayesModemTest, AnyCharacterAbortsADial) {
  Type("ATDT5551001\r");
  EXPECT_EQ(Type("x"), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(At(5000), "");
  EXPECT_EQ(modem.Connected(), 0);
}

}  // namespace
