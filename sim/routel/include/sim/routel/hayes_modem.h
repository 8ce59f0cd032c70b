// A Hayes-command modem as the PC sees it on its serial port: command mode with echo and result
// codes, dialling, answering, online data, the "+++" escape with its guard times, DTR drop and
// the modem lines. Pure state over bytes and times (milliseconds on any monotonic clock); the
// server around it moves the bytes and the lines.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim::routel {

inline constexpr int64_t kNoEvent = INT64_MAX;

// How the far end takes a call.
enum class Answer { kConnect, kBusy, kNoAnswer };

struct ModemTiming {
  int64_t connectMs = 2000;    // from the dial to CONNECT
  int64_t busyMs = 1000;       // from the dial to BUSY
  int64_t noAnswerMs = 30000;  // from the dial to NO CARRIER when nobody answers
  int64_t ringPeriodMs = 3000;
  int64_t ringOnMs = 1000;
  int maxRings = 10;  // a caller gives up after this many unanswered rings
};

struct ModemLines {
  bool cts = true;
  bool dsr = true;
  bool dcd = false;
  bool ri = false;
  bool operator==(const ModemLines&) const = default;
};

// What the modem does wrong on purpose.
enum class ModemFault { kNone, kMute, kGarbage };

struct ModemOutput {
  std::vector<uint8_t> toDte;     // echo, result codes, data from the far end
  std::vector<uint8_t> toRemote;  // data the PC sent while online
};

class HayesModem {
 public:
  enum class State { kCommand, kDialling, kRinging, kOnline, kOnlineCommand };

  // The far end a number reaches: the Routel's number and how it answers; nullopt: nobody.
  struct Callee {
    int routel = 0;
    Answer answer = Answer::kConnect;
  };
  using Directory = std::function<std::optional<Callee>(const std::string& number)>;

  // storedAutoAnswer: S0 of the stored profile, restored by ATZ.
  HayesModem(ModemTiming timing, Directory directory, int storedAutoAnswer = 0);

  void FromDte(std::span<const uint8_t> bytes, int64_t nowMs, ModemOutput& out);
  void SetDtr(bool on, int64_t nowMs, ModemOutput& out);
  // Runs the timers (dial result, rings, escape guard, carrier limit) up to nowMs.
  void Tick(int64_t nowMs, ModemOutput& out);
  // The next moment Tick has something to do; kNoEvent when nothing is pending.
  int64_t NextEventMs() const;

  // A Routel calls; carrierMs limits the carrier after the answer (nullopt: until hung up).
  // False while the line is busy.
  bool IncomingCall(int routel, std::optional<int64_t> carrierMs, int64_t nowMs);
  // The far end hung up or the line broke.
  void LoseCarrier(int64_t nowMs, ModemOutput& out);
  void SetFault(ModemFault fault) { fault_ = fault; }

  State CurrentState() const { return state_; }
  ModemLines Lines() const;
  // The Routel on the line (online or escaped to command mode), 0 for none.
  int Connected() const { return connected_; }
  int AutoAnswer() const { return registers_[0]; }
  bool Echo() const { return echo_; }
  // Every command line the modem took, for tests and the operator.
  const std::vector<std::string>& Commands() const { return commands_; }

 private:
  enum class Result { kOk, kConnect, kRing, kNoCarrier, kError, kBusy };

  void Command(uint8_t b, int64_t nowMs, ModemOutput& out);
  void Execute(const std::string& line, int64_t nowMs, ModemOutput& out);
  void Online(uint8_t b, int64_t nowMs, ModemOutput& out);
  void SendResult(Result result, ModemOutput& out);
  void Connect(int routel, int64_t nowMs, ModemOutput& out);
  void HangUp();
  void Reset();

  ModemTiming timing_;
  Directory directory_;
  int storedAutoAnswer_;
  ModemFault fault_ = ModemFault::kNone;

  State state_ = State::kCommand;
  bool echo_ = true;
  bool verbose_ = true;
  bool quiet_ = false;
  std::array<int, 32> registers_{};
  std::string line_;
  std::vector<std::string> commands_;

  bool dtr_ = true;
  int connected_ = 0;
  std::optional<int64_t> carrierEndMs_;
  // Dialling: the result due and when.
  Result dialResult_ = Result::kNoCarrier;
  int dialRoutel_ = 0;
  int64_t dialDueMs_ = kNoEvent;
  // Ringing: the caller, the next ring, rings so far.
  int caller_ = 0;
  std::optional<int64_t> callerCarrierMs_;
  int64_t nextRingMs_ = kNoEvent;
  int64_t ringOffMs_ = kNoEvent;
  int rings_ = 0;
  // Escape: time of the last online byte, plus signs in a row, when the guard after them ends.
  int64_t lastOnlineByteMs_ = 0;
  int plusCount_ = 0;
  int64_t escapeDueMs_ = kNoEvent;
};

}  // namespace sim::routel
