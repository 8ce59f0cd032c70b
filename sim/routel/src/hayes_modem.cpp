/*
 * Simulates a Hayes modem as a state machine that moves only when its owner calls it: it starts no
 * thread, takes no lock and is handed the time as nowMs. FromDte, SetDtr and LoseCarrier first run
 * Tick, so that events already due happen before the new input is looked at. Results, echo and
 * online data are appended to the caller's ModemOutput, toDte for the PC and toRemote for the far
 * end. Timed events are kept as absolute due times, with kNoEvent for none, and NextEventMs tells
 * the owner when Tick is next needed.
 */
#include "sim/routel/hayes_modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sim::routel {
namespace {

// Characters beyond this are still echoed but not stored, so an endless line without a carriage
// return cannot grow line_.
constexpr std::size_t kMaxLine = 255;
// What a garbled modem sends instead of its echo and result.
constexpr uint8_t kGarbage[] = {0x13, 0x7F, 0xFE};

void Append(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

HayesModem::HayesModem(ModemTiming timing, Directory directory, int storedAutoAnswer)
    : timing_(timing), directory_(std::move(directory)), storedAutoAnswer_(storedAutoAnswer) {
  Reset();
}

// Restores the settings only and leaves a call alone, which is why ATZ runs HangUp first.
void HayesModem::Reset() {
  echo_ = true;
  verbose_ = true;
  quiet_ = false;
  registers_.fill(0);
  registers_[0] = storedAutoAnswer_;
  registers_[2] = '+';
  registers_[12] = 50;  // escape guard time in 50ths of a second
}

ModemLines HayesModem::Lines() const {
  ModemLines lines;
  lines.dcd = state_ == State::kOnline || state_ == State::kOnlineCommand;
  // ringOffMs_ is set only during a ring burst, so RI follows the cadence: with a period of 3000
  // and 1000 on, it is on for 1000 ms and off for 2000.
  lines.ri = state_ == State::kRinging && ringOffMs_ != kNoEvent;
  return lines;
}

// The result's value indexes both tables, so their order must follow the enum. BUSY stands at
// index 5 but its numeric code is 7.
void HayesModem::SendResult(Result result, ModemOutput& out) {
  if (quiet_ || fault_ != ModemFault::kNone) return;
  static const char* const kText[] = {"OK", "CONNECT", "RING", "NO CARRIER", "ERROR", "BUSY"};
  static const char* const kCode[] = {"0", "1", "2", "3", "4", "7"};
  const auto i = static_cast<std::size_t>(result);
  if (verbose_)
    Append(out.toDte, std::string("\r\n") + kText[i] + "\r\n");
  else
    Append(out.toDte, std::string(kCode[i]) + "\r");
}

// Clears every timer along with the state, so that a dial, ring or escape left from this call
// cannot fire in the next one. It sends nothing; callers decide whether the PC gets a result.
void HayesModem::HangUp() {
  state_ = State::kCommand;
  connected_ = 0;
  carrierEndMs_.reset();
  dialDueMs_ = kNoEvent;
  nextRingMs_ = ringOffMs_ = kNoEvent;
  caller_ = 0;
  plusCount_ = 0;
  escapeDueMs_ = kNoEvent;
}

// Leaves carrierEndMs_ alone: callers set or clear it beforehand, since only an incoming call can
// have a preset end.
void HayesModem::Connect(int routel, int64_t nowMs, ModemOutput& out) {
  state_ = State::kOnline;
  connected_ = routel;
  dialDueMs_ = kNoEvent;
  nextRingMs_ = ringOffMs_ = kNoEvent;
  // The guard time before an escape is counted from CONNECT until the first data byte arrives.
  lastOnlineByteMs_ = nowMs;
  plusCount_ = 0;
  escapeDueMs_ = kNoEvent;
  SendResult(Result::kConnect, out);
}

void HayesModem::FromDte(std::span<const uint8_t> bytes, int64_t nowMs, ModemOutput& out) {
  Tick(nowMs, out);
  for (uint8_t b : bytes) {
    if (fault_ == ModemFault::kMute) continue;
    // The state is looked at again for each byte, so one buffer can abort a dial with its first
    // byte and have the rest read as a command.
    switch (state_) {
      case State::kOnline:
        Online(b, nowMs, out);
        break;
      case State::kDialling:
        // Any character aborts the dial.
        HangUp();
        SendResult(Result::kNoCarrier, out);
        break;
      default:
        Command(b, nowMs, out);
        break;
    }
  }
}

void HayesModem::Online(uint8_t b, int64_t nowMs, ModemOutput& out) {
  // One unit is 20 ms, so the reset value 50 gives a guard of 1000 ms.
  const int64_t guard = int64_t(registers_[12]) * 20;
  // Only the first escape character needs silence before it; the next two just have to follow with
  // no other byte between. With a guard of 1000 and the last data at 1000, pluses at 2000, 2100
  // and 2200 set the escape for 3200. A fourth plus or any other byte before then cancels it.
  if (b == registers_[2] &&
      (plusCount_ > 0 ? plusCount_ < 3 : nowMs - lastOnlineByteMs_ >= guard)) {
    ++plusCount_;
    escapeDueMs_ = plusCount_ == 3 ? nowMs + guard : kNoEvent;
  } else {
    plusCount_ = 0;
    escapeDueMs_ = kNoEvent;
  }
  // Must come after the test above, which needs the time of the previous byte.
  lastOnlineByteMs_ = nowMs;
  // The escape characters travel to the far end like any data.
  out.toRemote.push_back(b);
}

void HayesModem::Command(uint8_t b, int64_t nowMs, ModemOutput& out) {
  if (fault_ == ModemFault::kNone && echo_) out.toDte.push_back(b);
  if (b == '\n') return;
  if (b == '\b' || b == 0x7F) {
    if (!line_.empty()) line_.pop_back();
    return;
  }
  if (b != '\r') {
    if (line_.size() < kMaxLine) line_.push_back(static_cast<char>(b));
    return;
  }
  // A command starts at "AT"; whatever came before it is noise.
  const std::string upper = Upper(line_);
  line_.clear();
  // The last AT on the line counts, so ATATE0 runs as ATE0. A line without AT gets no reply at
  // all, not even ERROR.
  const auto at = upper.rfind("AT");
  if (at == std::string::npos) return;
  const std::string command = upper.substr(at);
  // Recorded before the garbage check, so a command is listed even when its reply is garbled.
  commands_.push_back(command);
  if (fault_ == ModemFault::kGarbage) {
    out.toDte.insert(out.toDte.end(), std::begin(kGarbage), std::end(kGarbage));
    return;
  }
  Execute(command.substr(2), nowMs, out);
}

// Runs the commands after AT from left to right and sends one OK at the end. An error stops the
// line, but the commands before it keep their effect. Z, D, A and O end the line themselves.
void HayesModem::Execute(const std::string& c, int64_t nowMs, ModemOutput& out) {
  std::size_t i = 0;
  // Reads digits at i, or gives the fallback when there are none. It stops once the value reaches
  // 1000, which rules out overflow: 12345 reads as 1234 and leaves the 5 to be taken as a command,
  // giving ERROR.
  auto number = [&](int fallback) {
    if (i >= c.size() || !std::isdigit(static_cast<unsigned char>(c[i]))) return fallback;
    int v = 0;
    while (i < c.size() && std::isdigit(static_cast<unsigned char>(c[i])) && v < 1000)
      v = v * 10 + (c[i++] - '0');
    return v;
  };
  while (i < c.size()) {
    const char letter = c[i++];
    switch (letter) {
      case ' ':
        break;
      case 'Z':
        number(0);
        HangUp();
        Reset();
        SendResult(Result::kOk, out);
        return;  // the rest of the line is not read after a reset
      case 'E':
        echo_ = number(0) != 0;
        break;
      case 'V':
        verbose_ = number(0) != 0;
        break;
      case 'Q':
        quiet_ = number(0) != 0;
        break;
      case 'H':
        number(0);
        HangUp();
        break;
      case 'S': {
        const int reg = number(-1);
        if (reg < 0 || reg >= int(registers_.size())) {
          SendResult(Result::kError, out);
          return;
        }
        if (i < c.size() && c[i] == '=') {
          ++i;
          // Values are held to a byte: S0=300 stores 255, and S0= without a number stores 0.
          registers_[std::size_t(reg)] = std::clamp(number(0), 0, 255);
        } else if (i < c.size() && c[i] == '?') {
          ++i;
          char value[8];
          std::snprintf(value, sizeof value, "%03d", registers_[std::size_t(reg)]);
          Append(out.toDte, std::string("\r\n") + value + "\r\n");
        } else {
          SendResult(Result::kError, out);
          return;
        }
        break;
      }
      case 'D': {
        if (state_ != State::kCommand) {
          SendResult(Result::kError, out);
          return;
        }
        // Other characters are skipped, so DT 555-1001 looks up 5551001. The loop takes the rest
        // of the line, so no command can follow the number.
        if (i < c.size() && (c[i] == 'T' || c[i] == 'P')) ++i;
        std::string dialled;
        for (; i < c.size(); ++i)
          if (std::isdigit(static_cast<unsigned char>(c[i])) || c[i] == '*' || c[i] == '#')
            dialled.push_back(c[i]);
        // The outcome is fixed here and only reported when dialDueMs_ comes; a later change of the
        // callee's answer does not touch this dial. An unknown number ends like one nobody
        // answers.
        const auto callee = directory_ ? directory_(dialled) : std::nullopt;
        state_ = State::kDialling;
        if (!callee) {
          dialResult_ = Result::kNoCarrier;
          dialDueMs_ = nowMs + timing_.noAnswerMs;
        } else if (callee->answer == Answer::kBusy) {
          dialResult_ = Result::kBusy;
          dialDueMs_ = nowMs + timing_.busyMs;
        } else if (callee->answer == Answer::kNoAnswer) {
          dialResult_ = Result::kNoCarrier;
          dialDueMs_ = nowMs + timing_.noAnswerMs;
        } else {
          dialResult_ = Result::kConnect;
          dialRoutel_ = callee->routel;
          dialDueMs_ = nowMs + timing_.connectMs;
        }
        return;  // the result comes when the call is decided
      }
      case 'A':
        if (state_ != State::kRinging) {
          SendResult(Result::kNoCarrier, out);
          return;
        }
        // The carrier time runs from the answer, not from the first ring: 5000 ms answered at 3000
        // ends at 8000.
        carrierEndMs_ = callerCarrierMs_ ? std::optional(nowMs + *callerCarrierMs_) : std::nullopt;
        Connect(caller_, nowMs, out);
        return;
      case 'O':
        number(0);
        if (state_ != State::kOnlineCommand) {
          SendResult(Result::kNoCarrier, out);
          return;
        }
        state_ = State::kOnline;
        lastOnlineByteMs_ = nowMs;
        SendResult(Result::kConnect, out);
        return;
      case 'I':
        number(0);
        Append(out.toDte, "\r\nSIM HAYES MODEM\r\n");
        break;
      case '&':
        // &C, &D, &F, &K, &W and the like: taken, nothing to simulate.
        if (i < c.size()) ++i;
        number(0);
        break;
      case 'L':
      case 'M':
      case 'X':
        number(0);
        break;
      default:
        SendResult(Result::kError, out);
        return;
    }
  }
  SendResult(Result::kOk, out);
}

void HayesModem::SetDtr(bool on, int64_t nowMs, ModemOutput& out) {
  Tick(nowMs, out);
  // Only the change from on to off counts, so dtr_ must be compared before it is overwritten.
  // Ringing goes on through a DTR drop.
  const bool dropped = dtr_ && !on;
  dtr_ = on;
  if (!dropped) return;
  // DTR drop hangs up and returns to command mode, as with &D2.
  if (state_ == State::kOnline || state_ == State::kOnlineCommand ||
      state_ == State::kDialling) {
    HangUp();
    SendResult(Result::kNoCarrier, out);
  }
}

// Refused unless the modem is idle in command mode. The first RING is due at once but is sent by
// the next Tick, as there is no output to write to here.
bool HayesModem::IncomingCall(int routel, std::optional<int64_t> carrierMs, int64_t nowMs) {
  if (state_ != State::kCommand) return false;
  state_ = State::kRinging;
  caller_ = routel;
  callerCarrierMs_ = carrierMs;
  rings_ = 0;
  nextRingMs_ = nowMs;
  ringOffMs_ = kNoEvent;
  return true;
}

void HayesModem::LoseCarrier(int64_t nowMs, ModemOutput& out) {
  Tick(nowMs, out);
  if (state_ == State::kOnline || state_ == State::kOnlineCommand) {
    HangUp();
    SendResult(Result::kNoCarrier, out);
  } else if (state_ == State::kRinging) {
    // The call was never connected, so the ringing just stops without NO CARRIER.
    HangUp();
  }
}

int64_t HayesModem::NextEventMs() const {
  int64_t next = std::min({dialDueMs_, nextRingMs_, ringOffMs_, escapeDueMs_});
  if (carrierEndMs_) next = std::min(next, *carrierEndMs_);
  return next;
}

void HayesModem::Tick(int64_t nowMs, ModemOutput& out) {
  if (state_ == State::kDialling && nowMs >= dialDueMs_) {
    if (dialResult_ == Result::kConnect) {
      carrierEndMs_.reset();
      Connect(dialRoutel_, nowMs, out);
    } else {
      HangUp();
      SendResult(dialResult_, out);
    }
  }
  if (state_ == State::kRinging) {
    if (ringOffMs_ != kNoEvent && nowMs >= ringOffMs_) {
      ringOffMs_ = kNoEvent;
      // Answering waits for the end of a ring burst. With S0 at 2, a period of 3000 and 1000 on,
      // rings start at 0 and 3000 and the modem connects at 4000. S0 at 0 leaves the call ringing
      // until maxRings.
      if (registers_[0] > 0 && rings_ >= registers_[0]) {
        carrierEndMs_ =
            callerCarrierMs_ ? std::optional(nowMs + *callerCarrierMs_) : std::nullopt;
        Connect(caller_, nowMs, out);
      } else if (rings_ >= timing_.maxRings) {
        HangUp();  // the caller gave up
      }
    }
    // The state is tested again because the block above may have connected or ended the call. The
    // next ring is timed from now, so a late Tick delays the rings instead of sending several at
    // once.
    if (state_ == State::kRinging && nowMs >= nextRingMs_) {
      ++rings_;
      ringOffMs_ = nowMs + timing_.ringOnMs;
      nextRingMs_ = nowMs + timing_.ringPeriodMs;
      SendResult(Result::kRing, out);
    }
  }
  if (state_ == State::kOnline && escapeDueMs_ != kNoEvent && nowMs >= escapeDueMs_) {
    // Guard time after "+++" kept: command mode, the call stays up.
    escapeDueMs_ = kNoEvent;
    plusCount_ = 0;
    state_ = State::kOnlineCommand;
    SendResult(Result::kOk, out);
  }
  // Comes last so that a call answered with a carrier time of 0 gives CONNECT and then NO CARRIER
  // in the same Tick.
  if (carrierEndMs_ && nowMs >= *carrierEndMs_ &&
      (state_ == State::kOnline || state_ == State::kOnlineCommand)) {
    HangUp();
    SendResult(Result::kNoCarrier, out);
  }
}

}  // namespace sim::routel
