/*
 * Plays Numotel 1 towards the PC: request bytes go in, answer lines come out, built from a
 * simulated set of stations. Feed frames and parses a request, Handle applies injected faults,
 * Dispatch chooses between acknowledgement, repeated error, Numotel 1's own commands and a
 * station, and Finish logs and joins the lines. Reports and status lines wait in queue_ and leave
 * through Deliver, which may park the rest of the exchange in awaiting_ until an acknowledgement
 * comes or TakeDue finds its time has passed. Entry points lock mutex_, and the helpers below them
 * rely on it being held.
 */
#include "sim/numotel/numotel1.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/local_time.h"

namespace sim::numotel {
namespace {

// Limit per point. Once it is passed the oldest sample goes, and history older than the oldest one
// kept reads as that sample.
constexpr std::size_t kSamplesKept = 600;
// One answer covers 8, 16 or 32 samples, since a group holds 1, 2 or 4 of them depending on the
// MFA.
constexpr int kHistoryGroups = 8;  // sample groups in one history answer
// The first answer counts too: Repeat starts at 1, so the fourth identical request is worked on
// afresh.
constexpr int kErrorRepeats = 3;   // the PC's attempts at one request

// "g" is among them because it reads register "I". Write turns it down separately.
bool IsNumberCommand(char c) {
  return c == 'A' || c == 'C' || c == 'F' || c == 'G' || c == 'I' || c == 'e' || c == 'g' ||
         (c >= 'j' && c <= 'w');
}

// Takes exactly four decimal digits, so "0123" gives 123. The value is overwritten even on
// failure, so look at the result before using it.
bool Digits(const std::string& group, unsigned& value) {
  value = 0;
  if (group.size() != 4) return false;
  for (char c : group) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  return true;
}

// A character that sets a nibble: a nibble letter, or a digit as the PC writes a mode.
bool NibbleOf(char c, uint8_t& value) {
  // Letters '@' to 'O' and digits share their low four bits: 'C' (0x43) and '3' (0x33) both give
  // 3.
  if (c < '0' || c > 'O') return false;
  value = uint8_t(c & 0x0F);
  return true;
}

// The bytes are walked as unsigned so that those from 0x80 up count as unprintable and come out as
// two hex digits. A carriage return becomes "<0D>".
std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

std::string TwoDigits(int value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

// Error lines and "no response" make the PC try the same request again; the other status
// lines do not.
bool Retried(const std::string& line) {
  // The character after the three-digit station number decides for an M line: "M012 " is repeated,
  // "M012-" is not.
  return !line.empty() && (line[0] == 'E' || (line[0] == 'M' && line.size() > 4 && line[4] == ' '));
}

// A station interval of 15 means 15 minutes up to MFA 19 and 2 minutes above it. Any other station
// interval makes the step one minute for every MFA.
int IntervalMinutes(int stationInterval, int mfa) {
  if (stationInterval != 15) return 1;
  return mfa <= 19 ? 15 : 2;
}

// Each sample is four digits, one nibble letter or two byte letters wide, so a group comes to four
// characters in every case.
int SamplesPerGroup(int mfa) { return mfa <= 19 ? 1 : mfa <= 27 ? 4 : 2; }

// A steady clock, so a change of the host's time does not stretch or cut a turnaround. Values of
// dueMs come from here and must be compared with this clock, not with platform::NowMs.
int64_t RealNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Join(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l;
  return all;
}

}  // namespace

Numotel1::Numotel1(std::vector<Station> stations, Numotel1Config config)
    : config_(config),
      requests_(config.historyLimit),
      answers_(config.historyLimit),
      errors_(config.historyLimit),
      connections_(config.historyLimit) {
  for (auto& s : stations) {
    for (int a = 0; a < kPoints; ++a) {
      const Point& p = s.points[std::size_t(a)];
      const auto analog = p.numbers.find('A');
      // A starting sample older than any real time. HistoryPage takes changes.front() without a
      // test, so the list must not be empty, and times before the first change still find a value.
      s.changes[std::size_t(a)].push_back(
          {INT64_MIN, p.status, analog == p.numbers.end() ? uint16_t(4000) : analog->second});
    }
    const int number = s.number;
    stations_.emplace(number, std::move(s));
  }
}

Station* Numotel1::Find(int station) {
  const auto it = stations_.find(station);
  return it == stations_.end() ? nullptr : &it->second;
}

const Station* Numotel1::Find(int station) const {
  const auto it = stations_.find(station);
  return it == stations_.end() ? nullptr : &it->second;
}

void Numotel1::Error(std::string text) { errors_.Add(std::move(text)); }

// The offset is all that WriteClock alters, so a station clock that has been set runs on with the
// host's.
int64_t Numotel1::StationNowMs(const Station& station) const {
  return platform::WallNowMs() + station.clockOffsetMs;
}

// Most bytes return nothing; an answer comes with the byte that completes a request.
std::vector<Output> Numotel1::Feed(uint8_t byte) {
  std::lock_guard lock(mutex_);
  const auto item = framer_.Feed(byte);
  if (!item) return {};
  switch (item->kind) {
    case RequestFramer::Item::Kind::kNoise:
      Error("bytes outside a request dropped: " + Printable(item->bytes));
      return {};
    case RequestFramer::Item::Kind::kDisconnect:
      requests_.Add("<FS>");
      if (trace_) trace_("RX", "<FS>");
      ++disconnects_;
      // The parked rest of an exchange is dropped with the line. A report that still waits for its
      // acknowledgement stays in queue_ and goes out again on a later poll.
      awaiting_.reset();
      Hangup("disconnect byte");
      return {};
    case RequestFramer::Item::Kind::kRequest:
      break;
  }
  requests_.Add(item->bytes);
  if (trace_) trace_("RX", item->bytes);
  std::string why;
  const auto request = ParseRequest(item->bytes, &why);
  if (!request) {
    Error("request '" + Printable(item->bytes) + "' refused: " + why);
    // A request that does not parse still goes through Handle, so injected faults and the answer
    // log treat it like any other.
    Request bad;
    bad.text = item->bytes;
    bad.station = -2;  // answered as a format error
    return Handle(bad);
  }
  return Handle(*request);
}

// Joins the bytes of all answers and drops their delays. Feed locks for each byte separately, so
// another thread can act between two bytes.
std::string Numotel1::Receive(std::string_view bytes) {
  std::string out;
  for (char c : bytes)
    for (const auto& o : Feed(uint8_t(c))) out += o.bytes;
  return out;
}

void Numotel1::AbandonPartialRequest() {
  std::lock_guard lock(mutex_);
  if (const auto item = framer_.Abandon())
    Error("request stopped half-way: " + Printable(item->bytes));
}

bool Numotel1::InRequest() const {
  std::lock_guard lock(mutex_);
  return framer_.InRequest();
}

std::vector<Output> Numotel1::Handle(const Request& request) {
  // Comes first so that a connection idle for too long is closed before the request is judged; a
  // station request then dials again and pays the dial time.
  CheckIdle();
  // While a line is held, the plain poll gets it and nothing else moves: the queue, an awaited
  // acknowledgement and the repeat count stay as they are.
  if (pollHold_ && request.station == kAllStations && request.groups.empty() &&
      request.addressChars == "00" && request.command == '5') {
    // Not through Finish: the line faults are for the other requests.
    answers_.Add(*pollHold_);
    if (trace_) trace_("TX", *pollHold_);
    return {Output{0, *pollHold_}};
  }
  // A fault with count 2 strikes twice. One with count 0 or less still strikes once, because the
  // count is tested after use.
  const auto consume = [this] {
    if (--faults_.front().count <= 0) faults_.pop_front();
  };
  int64_t delay = 0;
  std::vector<std::string> lines;
  // The request is not carried out, so a write is lost along with its answer.
  if (!faults_.empty() && faults_.front().kind == Fault::Kind::kSilence) {
    consume();
    return {};
  }
  // The given line stands in for the whole exchange: the request is not carried out and an awaited
  // acknowledgement is forgotten.
  if (!faults_.empty() && faults_.front().kind == Fault::Kind::kReplace) {
    lines.push_back(faults_.front().line);
    awaiting_.reset();
    repeat_.reset();
    if (Retried(lines.front())) {
      // Starts the repeat count as if the error were real. With count 1 and no other fault queued,
      // an "E" line answers the same request three times: here, then twice from Dispatch.
      repeat_ = Repeat{request.text, lines.front(), 1};
      HoldPollAfterError(request);
    }
    consume();
  } else {
    // A used-up delay fault uncovers the next one, which can strike the same answer: a delay
    // followed by kBadEnd gives a late line with a wrong end.
    if (!faults_.empty() && faults_.front().kind == Fault::Kind::kDelay) {
      delay = faults_.front().ms;
      consume();
    }
    // Connect sets this only when it opens a connection. Without the reset, later answers on the
    // open line would be charged the dial time again.
    dialDelayMs_ = 0;
    // A format error skips Dispatch, so awaiting_ and repeat_ survive it.
    lines = request.station == -2 ? std::vector<std::string>{ErrorLine(51, 0)} : Dispatch(request);
    delay += dialDelayMs_;
  }
  return Finish(std::move(lines), delay);
}

// Line faults strike here, one per line, so an answer of two lines can use up two counts. The
// delay applies once to the joined answer, and no lines means no output at all.
std::vector<Output> Numotel1::Finish(std::vector<std::string> lines, int64_t delay) {
  const auto consume = [this] {
    if (--faults_.front().count <= 0) faults_.pop_front();
  };
  for (auto& line : lines) {
    if (!faults_.empty() && line.size() >= 2 &&
        (faults_.front().kind == Fault::Kind::kBadEnd ||
         faults_.front().kind == Fault::Kind::kShort)) {
      if (faults_.front().kind == Fault::Kind::kBadEnd) {
        line.back() = '\n';
      } else if (line.size() > 2) {
        // Removes the third character from the end and keeps the last two: "ABCDE" becomes "ABDE".
        line.erase(line.size() - 3, 1);
      }
      consume();
    }
    // Logged after the damage, so the answer log shows what really goes out.
    answers_.Add(line);
    if (trace_) trace_("TX", line);
  }
  if (lines.empty()) return {};
  return {Output{delay, Join(lines)}};
}

// The order of the tests matters: an acknowledgement must be recognised before awaiting_ is
// cleared, and a repeated request must be caught before it is carried out a second time.
std::vector<std::string> Numotel1::Dispatch(const Request& r) {
  // The acknowledgement is an "@" write to the very station and address of the report just
  // delivered.
  if (awaiting_ && r.station == awaiting_->station && r.address == awaiting_->address &&
      !r.raised && r.command == '@' && !r.groups.empty()) {
    // Copied out because awaiting_ is cleared here and Continue may fill it again with the next
    // report.
    const Awaiting awaited = *awaiting_;
    awaiting_.reset();
    Station* st = Find(awaited.station);
    // Acknowledged or switched off, the report is settled either way.
    if (st) st->points[std::size_t(awaited.address)].unacknowledged = false;
    // Runs after the flag is cleared, so its answer shows the report as settled unless the write's
    // own third character sets the flag again.
    std::vector<std::string> lines = st ? Write(*st, r) : std::vector<std::string>{};
    // Searched for rather than remembered by position: entries shift when others leave, and this
    // one may already be gone, as an unacknowledged report is erased on delivery.
    const auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Event& e) {
      return e.report && e.station == awaited.station && e.address == awaited.address;
    });
    if (it != queue_.end()) queue_.erase(it);
    // Takes up what the report interrupted: the held answer of a station, or the next entry of the
    // poll.
    for (auto& l : Continue(awaited.next, awaited.answer)) lines.push_back(std::move(l));
    return lines;
  }
  // Anything but the acknowledgement leaves the report queued for the next poll.
  awaiting_.reset();
  // The same text again gets the stored error line without being carried out. After two such
  // repeats times stands at 3 and the request goes through normally.
  if (repeat_ && repeat_->request == r.text && repeat_->times < kErrorRepeats) {
    ++repeat_->times;
    HoldPollAfterError(r);
    return {repeat_->line};
  }
  repeat_.reset();
  if (r.station == kAllStations) {
    if (r.groups.empty()) {
      // Deliver sets this when a queued line leaves. Such a line is already out of the queue, so
      // an error among them must be kept in repeat_ for the PC's next attempts. Clearing it first
      // keeps an earlier poll's line from counting.
      deliveredLine_.reset();
      auto lines = NumotelCommand(r);
      if (deliveredLine_ && Retried(*deliveredLine_)) {
        repeat_ = Repeat{r.text, *deliveredLine_, 1};
        HoldPollAfterError(r);
      }
      return lines;
    }
    // A write to all stations reaches those on line. Refusals land in the error log, and the PC
    // gets the empty line either way.
    for (auto& [number, station] : stations_)
      if (station.reach == Reach::kOnLine) Write(station, r);
    return {std::string(kEmptyLine)};
  }
  Station* st = Find(r.station);
  if (!st) {
    Error("request for station " + std::to_string(r.station) + ", which has no Numotel");
    return {ErrorLine(51, r.station)};
  }
  // Dialled before the reach is looked at, so an unreachable station also costs dial time and
  // leaves a connection record. An off-line one stays connected, since its Numotel answers.
  Connect(r.station);
  if (st->reach == Reach::kUnreachable) {
    Hangup("unreachable");
    return {ErrorLine(st->errorCode, r.station)};
  }
  if (st->reach == Reach::kOffLine) return {StatusLine(r.station, st->offlineStatus)};
  // The request is carried out before the fault below is considered, so only its answer is held
  // back, not its effect.
  std::vector<std::string> lines = StationAnswer(*st, r);
  if (!faults_.empty() && faults_.front().kind == Fault::Kind::kInPlace) {
    if (--faults_.front().count <= 0) faults_.pop_front();
    // A report of the station asked is preferred, then the oldest of any station. It takes the
    // place of the answer, which follows once the report is settled. With no report queued the
    // fault is used up without effect.
    auto index = FindReport(r.station);
    if (!index) index = FindReport(std::nullopt);
    if (index) return Deliver(*index, Next::kAnswer, Join(lines));
  }
  return lines;
}

// After an error to a plain "5" or "2" poll, the poll carries on by itself if the PC stays silent
// for errorTurnaroundMs. The -1 values stand for no report, and a turnaround of 0 or less turns
// this off.
void Numotel1::HoldPollAfterError(const Request& r) {
  if (r.station != kAllStations || !r.groups.empty() || r.addressChars != "00" ||
      (r.command != '5' && r.command != '2') || config_.errorTurnaroundMs <= 0)
    return;
  awaiting_ = Awaiting{-1, -1, r.command == '5' ? Next::kPoll : Next::kTimedPoll, {},
                       RealNowMs() + config_.errorTurnaroundMs};
}

// Requests to Numotel 1 itself: "5" takes the next queue entry, "2" the next report of the
// connected station, "6" that station's status, and "H" at 40 tells who called.
std::vector<std::string> Numotel1::NumotelCommand(const Request& r) {
  if (r.addressChars == "00" && r.command == '5') return NextPollLines();
  if (r.addressChars == "00" && r.command == '2') {
    // A "2" or "6" poll keeps the connection from going idle, whereas a "5" poll does not.
    if (connected_) lastUseMs_ = platform::NowMs();
    return NextTimedLines();
  }
  if (r.addressChars == "00" && r.command == '6') {
    Station* st = connected_ ? Find(*connected_) : nullptr;
    if (!st) return {std::string(kEmptyLine)};
    lastUseMs_ = platform::NowMs();
    if (st->reach == Reach::kUnreachable) {
      const int number = st->number;
      Hangup("unreachable");
      return {ErrorLine(st->errorCode, number)};
    }
    if (st->reach == Reach::kOffLine) return {StatusLine(st->number, st->offlineStatus)};
    return {DataLine(st->number, "40", 'H', {StatusGroup(*st, 40)})};
  }
  if (r.addressChars == "40" && r.command == 'H') {
    // The caller can be asked for once; a second request gets the empty line. Connecting to it
    // hangs up any other station.
    if (!caller_) return {std::string(kEmptyLine)};
    const int caller = *caller_;
    caller_.reset();
    Station* st = Find(caller);
    Connect(caller);
    return {DataLine(caller, "40", 'H', {st ? StatusGroup(*st, 40) : std::string("@@@@")})};
  }
  Error("Numotel 1 request '" + r.text + "' not known");
  return {ErrorLine(51, 0)};
}

std::vector<std::string> Numotel1::StationAnswer(Station& station, const Request& r) {
  if (!r.groups.empty()) return Write(station, r);
  return {Read(station, r)};
}

// Four characters: two for the status byte with the low nibble first, one for the acknowledgement
// flag, one for the reporting mode.
std::string Numotel1::StatusGroup(const Station& station, int address) const {
  const Point& p = station.points[std::size_t(address)];
  std::string g = ByteLetters(p.status);
  // The kind letter shows in the high nibble of the address-40 byte.
  if (address == 40 && station.kind != 0) g[1] = station.kind;
  g += NibbleLetter(p.unacknowledged ? 1 : 0);
  g += NibbleLetter(p.mode);
  return g;
}

// One group of a point, or nullopt for a command that reads nothing. The address must already be
// below kPoints.
std::optional<std::string> Numotel1::FirstGroup(const Station& station, int address,
                                                char command) const {
  const Point& p = station.points[std::size_t(address)];
  switch (command) {
    case 'H': case '@': case 'N': return StatusGroup(station, address);
    case 'd': return std::string(p.commandOn ? "A@@@" : "D@@@");
    // The counter is split into two halves: 12345678 reads as 1234 with "D" and 5678 with "E".
    case 'D': return FourDigits(p.counter / 10000);
    case 'E': return FourDigits(p.counter % 10000);
    case 'h': return ByteLetters(p.kByte) + "@@";
    case 'b': return "@@" + ByteLetters(p.lByte);
    default: break;
  }
  if (!IsNumberCommand(command)) return std::nullopt;
  const char reg = command == 'g' ? 'I' : command;  // "g" reads the setpoint back
  const auto it = p.numbers.find(reg);
  // A register never written reads 0 for F, G and C and 4000 for the others, which is the value 0
  // in the offset form where 123 travels as 4123.
  const unsigned n = it != p.numbers.end() ? it->second
                     : (reg == 'F' || reg == 'G' || reg == 'C') ? 0u
                                                                : 4000u;
  return FourDigits(n);
}

// Raised addresses read blocks, programs and history heads; the others read one point. Failures
// return an error line and leave a note in the error log.
std::string Numotel1::Read(Station& st, const Request& r) {
  if (r.raised) {
    if (r.command == 'g' && r.address == 40) return HistoryStationLine(st);
    // The letter picks a group of 16 programs and the even address the first one to read: "i" at
    // 44 gives group 1, first 2, so program 19 onwards.
    if (r.command >= 'h' && r.command <= 'o' && r.address >= 40 && r.address <= 70 &&
        r.address % 2 == 0) {
      const int group = r.command - 'h';
      const int first = (r.address - 40) / 2;
      // "<0" with j to o also reads an analog block at 40: programs win only where the
      // station has any in that group.
      bool programs = r.command == 'h' || r.command == 'i' || first > 0;
      for (int i = 0; i < 16 && !programs; ++i)
        programs = st.programSet[std::size_t(group * 16 + i)];
      if (programs) return ProgramAnswer(st, r, group, first);
    }
    if (r.address == 0 || r.address == 40) return BlockAnswer(st, r);
    Error("read '" + r.text + "' of no block or program group");
    return ErrorLine(51, st.number);
  }
  // Must stand before everything below, which indexes the points by this address.
  if (r.address >= kPoints) {
    Error("read '" + r.text + "' beyond address 55");
    return ErrorLine(51, st.number);
  }
  // A blank station kind has no status to show: the answer is "U", the request's characters 1 to 6
  // and the line end.
  if (r.command == 'H' && r.address == 40 && st.kind == 0)
    return "U" + r.text.substr(1, 6) + std::string(kLineEnd);
  // History and clock commands are sorted out before FirstGroup, which knows none of them and
  // would have them refused.
  if (r.command == '8' || r.command == ':') return HistoryPage(st, r);
  if (r.address == 40 && (r.command == 'B' || r.command == 'O')) return ClockLine(st, r);
  const auto group = FirstGroup(st, r.address, r.command);
  if (!group) {
    Error("read '" + r.text + "' of an unknown command '" + std::string(1, r.command) + "'");
    return ErrorLine(51, st.number);
  }
  if (r.command == 'N') {
    const Point& p = st.points[std::size_t(r.address)];
    return DataLine(st.number, r.addressChars, 'N',
                    {*group, *FirstGroup(st, r.address, 'A'), FourDigits(p.counter / 10000),
                     FourDigits(p.counter % 10000)});
  }
  return DataLine(st.number, r.addressChars, r.command, {*group});
}

// 32 addresses from 0 or 40. The block at 40 runs to 71, so its last 16 groups lie past the points
// and are filled with zeros in the form the command uses, digits or letters.
std::string Numotel1::BlockAnswer(Station& st, const Request& r) {
  std::vector<std::string> groups;
  for (int i = 0; i < 32; ++i) {
    const int a = r.address + i;
    if (a >= kPoints) {
      const bool digits = IsNumberCommand(r.command) || r.command == 'D' || r.command == 'E';
      groups.emplace_back(digits ? "0000" : "@@@@");
      continue;
    }
    const auto g = FirstGroup(st, a, r.command);
    if (!g) {
      Error("block read '" + r.text + "' of an unknown command");
      return ErrorLine(51, st.number);
    }
    groups.push_back(*g);
  }
  return DataLine(st.number, r.addressChars, r.command, groups);
}

// Runs from the first program to the end of its group of 16, two numbers each: 8001700 goes out as
// 0800 and 1700. Starting at 14 leaves two programs, four groups.
std::string Numotel1::ProgramAnswer(Station& st, const Request& r, int group, int first) {
  std::vector<std::string> groups;
  for (int k = first; k < 16; ++k) {
    const uint32_t v = st.programs[std::size_t(group * 16 + k)];
    groups.push_back(FourDigits(v / 10000));
    groups.push_back(FourDigits(v % 10000));
  }
  return DataLine(st.number, r.addressChars, r.command, groups);
}

// "8" starts a read at page 0 and ":" turns to the next page. Pages are counted per station and
// MFA, but the anchor time is one per station, so a new "8" on any MFA moves it for the others.
std::string Numotel1::HistoryPage(Station& st, const Request& r) {
  const int mfa = r.address;
  if (mfa < 4 || mfa > 31) {
    Error("history read '" + r.text + "' of MFA " + std::to_string(mfa));
    return ErrorLine(51, st.number);
  }
  int& page = historyPage_[{st.number, mfa}];
  // Holding the anchor still while pages are turned keeps the samples from shifting as time
  // passes. A ":" without an earlier "8" sets it too, and begins at page 1.
  if (r.command == '8' || !historyAnchorMs_.count(st.number)) {
    historyAnchorMs_[st.number] = StationNowMs(st);
    page = r.command == '8' ? 0 : page + 1;
  } else {
    ++page;
  }
  const int iv = IntervalMinutes(st.historyInterval, mfa);
  const int perGroup = SamplesPerGroup(mfa);
  // The newest sample lies on the interval at or before the station time the read started.
  std::tm local = platform::LocalTime(std::time_t(historyAnchorMs_[st.number] / 1000))
                      .value_or(std::tm{});
  // Rounded down on the local clock: 10:38 becomes 10:30 with a step of 15 and stays 10:38 with a
  // step of 2.
  local.tm_min -= local.tm_min % iv;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  const int64_t newestMs = int64_t(platform::MakeLocalTime(local).value_or(0)) * 1000;
  std::vector<std::string> groups{FourDigits(unsigned(page))};
  const auto& changes = st.changes[std::size_t(mfa)];
  for (int j = 0; j < kHistoryGroups; ++j) {
    std::string g;
    for (int s = 0; s < perGroup; ++s) {
      // Counts samples back from the newest. MFA 20, page 1, group 2, sample 3 is 32 + 8 + 3 = 43,
      // which at 2 minutes a step lies 86 minutes back.
      const int64_t index = int64_t(page) * kHistoryGroups * perGroup + j * perGroup + s;
      // Samples are stamped with the host's wall clock, so the station's offset is taken off
      // before comparing.
      const int64_t wall = newestMs - index * iv * 60000 - st.clockOffsetMs;
      // The last change at or before the moment holds. If all kept changes are later, the oldest
      // one stands in.
      Sample sample = changes.front();
      for (const Sample& c : changes)
        if (c.wallMs <= wall) sample = c;
      if (mfa <= 19) {
        g += FourDigits(sample.analog);
      } else if (mfa <= 27) {
        g += NibbleLetter(sample.status);
      } else {
        g += ByteLetters(sample.status);
      }
    }
    groups.push_back(g);
  }
  return DataLine(st.number, r.addressChars, r.command, groups);
}

// Gives the time the history pages count back from, or the present station time if no read has
// started. Day 7 of month 3 goes out as "0703".
std::string Numotel1::HistoryStationLine(Station& st) {
  const auto anchor = historyAnchorMs_.find(st.number);
  const int64_t ms = anchor != historyAnchorMs_.end() ? anchor->second : StationNowMs(st);
  const std::tm t = platform::LocalTime(std::time_t(ms / 1000)).value_or(std::tm{});
  return DataLine(st.number, "<0", 'g',
                  {FourDigits(unsigned(t.tm_year + 1900)), FourDigits(unsigned(st.historyInterval)),
                   TwoDigits(t.tm_mday) + TwoDigits(t.tm_mon + 1),
                   TwoDigits(t.tm_hour) + TwoDigits(t.tm_min)});
}

std::string Numotel1::ClockLine(Station& st, const Request& r) {
  const std::tm t =
      platform::LocalTime(std::time_t(StationNowMs(st) / 1000)).value_or(std::tm{});
  const std::string hhmm = TwoDigits(t.tm_hour) + TwoDigits(t.tm_min);
  if (r.command == 'O') return DataLine(st.number, "40", 'O', {hhmm});
  // tm_wday counts Sunday as 0, here it is 7. The digit is sent twice to fill the group after the
  // seconds.
  const int weekday = t.tm_wday == 0 ? 7 : t.tm_wday;
  return DataLine(st.number, "40", 'B',
                  {TwoDigits(t.tm_mday) + TwoDigits(t.tm_mon + 1),
                   FourDigits(unsigned(t.tm_year + 1900)),
                   TwoDigits(t.tm_sec) + std::to_string(weekday) + std::to_string(weekday), hhmm});
}

// Starts from the station's present time, so fields the write leaves out keep their value. The
// offset changes at the very end, so a refused write leaves the clock alone.
bool Numotel1::WriteClock(Station& st, const Request& r) {
  std::tm t = platform::LocalTime(std::time_t(StationNowMs(st) / 1000)).value_or(std::tm{});
  unsigned a = 0;
  unsigned b = 0;
  if (r.command == 'O') {
    // Hours and minutes are split by 100: 1745 gives 17 and 45, while 2460 is refused. Seconds
    // start at 0.
    if (r.groups.size() != 1 || !Digits(r.groups[0], a) || a / 100 > 23 || a % 100 > 59)
      return false;
    t.tm_hour = int(a / 100);
    t.tm_min = int(a % 100);
    t.tm_sec = 0;
  } else {
    // Two groups set the date alone, four set the time as well. The first is day then month, so
    // 3112 is day 31 of month 12.
    if ((r.groups.size() != 2 && r.groups.size() != 4) || !Digits(r.groups[0], a) ||
        !Digits(r.groups[1], b) || a / 100 < 1 || a / 100 > 31 || a % 100 < 1 || a % 100 > 12 ||
        b < 1970)
      return false;
    t.tm_mday = int(a / 100);
    t.tm_mon = int(a % 100) - 1;
    t.tm_year = int(b) - 1900;
    if (r.groups.size() == 4) {
      unsigned sec = 0;
      unsigned hm = 0;
      const std::string& s = r.groups[2];
      // The first two characters are the seconds. The other two, where ClockLine puts the weekday,
      // are not looked at.
      if (s.size() != 4 || s[0] < '0' || s[0] > '5' || s[1] < '0' || s[1] > '9' ||
          !Digits(r.groups[3], hm) || hm / 100 > 23 || hm % 100 > 59)
        return false;
      sec = unsigned((s[0] - '0') * 10 + (s[1] - '0'));
      t.tm_sec = int(sec);
      t.tm_hour = int(hm / 100);
      t.tm_min = int(hm % 100);
    }
  }
  t.tm_isdst = -1;
  const auto when = platform::MakeLocalTime(t);
  if (!when) return false;
  st.clockOffsetMs = int64_t(*when) * 1000 - platform::WallNowMs();
  return true;
}

// Carries out a write and answers by reading the result back. It needs at least one group of four
// characters, since the characters are indexed without a length test. A refusal is logged and
// answered with error 51.
std::vector<std::string> Numotel1::Write(Station& st, const Request& r) {
  const auto refuse = [&](const char* why) {
    Error("write '" + Printable(r.text) + "' refused: " + why);
    return std::vector<std::string>{ErrorLine(51, st.number)};
  };
  unsigned n = 0;
  unsigned m = 0;
  if (r.raised) {
    if (r.command < 'h' || r.command > 'o' || r.address < 40 || r.address > 70 ||
        r.address % 2 != 0)
      return refuse("no program group");
    if (r.groups.size() != 2 || !Digits(r.groups[0], n) || !Digits(r.groups[1], m))
      return refuse("a program takes two four-digit numbers");
    // Program 17 is "i" at address 40: group 1, first 0, index 16. The groups 0800 and 1700 are
    // stored as 8001700, and the answer reads back from there to the end of the group.
    const int group = r.command - 'h';
    const int first = (r.address - 40) / 2;
    const std::size_t program = std::size_t(group * 16 + first);
    st.programs[program] = n * 10000 + m;
    st.programSet[program] = true;
    return {ProgramAnswer(st, r, group, first)};
  }
  if (r.address >= kPoints) return refuse("address beyond 55");
  // At address 40 these two letters set the clock, so they are taken before the point commands.
  if (r.address == 40 && (r.command == 'B' || r.command == 'O')) {
    if (!WriteClock(st, r)) return refuse("not a date or time");
    return {ClockLine(st, r)};
  }
  Point& p = st.points[std::size_t(r.address)];
  const std::string& g = r.groups[0];
  uint8_t lo = 0;
  uint8_t hi = 0;
  switch (r.command) {
    case 'H': {
      if (r.groups.size() != 1) return refuse("one group expected");
      // Both nibbles are checked before the status is stored, so a refused write changes nothing.
      // A '-' keeps its nibble: "A-" sets the low one to 1 and leaves the high one.
      uint8_t status = p.status;
      if (g[0] != '-' && !NibbleOf(g[0], lo)) return refuse("not a nibble letter");
      if (g[1] != '-' && !NibbleOf(g[1], hi)) return refuse("not a nibble letter");
      if (g[0] != '-') status = uint8_t((status & 0xF0) | lo);
      if (g[1] != '-') status = uint8_t((status & 0x0F) | (hi << 4));
      p.status = status;
      // Exactly these two patterns also switch the command state; any other status leaves it as it
      // was.
      if (g.compare(0, 2, "A@") == 0) p.commandOn = true;
      if (g.compare(0, 2, "D@") == 0) p.commandOn = false;
      // Adds a history sample but queues no report, as the change came from the PC.
      Changed(st, r.address);
      break;
    }
    case '@': {
      uint8_t v = 0;
      if (g[0] != '-' && NibbleOf(g[0], v)) p.status = uint8_t((p.status & 0xF0) | v);
      if (g[1] != '-' && NibbleOf(g[1], v)) p.status = uint8_t((p.status & 0x0F) | (v << 4));
      if (g[2] != '-') {
        if (!NibbleOf(g[2], v)) return refuse("not a flag nibble");
        p.unacknowledged = (v & 1) != 0;
      }
      if (g[3] != '-') {
        if (!NibbleOf(g[3], v)) return refuse("not a mode");
        // Two bits hold the four modes, so '7' counts as mode 3.
        p.mode = uint8_t(v & 3);
      }
      // Set-up groups merge character by character: "12--" over "3456" gives "1256". Groups not
      // seen before start as "----".
      if (p.parameters.size() < r.groups.size() - 1) p.parameters.resize(r.groups.size() - 1, "----");
      for (std::size_t i = 1; i < r.groups.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c)
          if (r.groups[i][c] != '-') p.parameters[i - 1][c] = r.groups[i][c];
      // The threshold follows only when the fourth group is all digits; a group with '-' in it
      // leaves the old one.
      if (r.groups.size() >= 4 && Digits(r.groups[3], n)) p.threshold = uint16_t(n);
      return {DataLine(st.number, r.addressChars, '@', {StatusGroup(st, r.address)})};
    }
    case 'D':
      if (r.groups.size() != 2 || !Digits(r.groups[0], n) || !Digits(r.groups[1], m))
        return refuse("a counter takes two four-digit numbers");
      p.counter = n * 10000 + m;
      // Returns here because the common answer at the end reads back one group, and a counter
      // needs both halves.
      return {DataLine(st.number, r.addressChars, 'D',
                       {FourDigits(p.counter / 10000), FourDigits(p.counter % 10000)})};
    case 'h':
      if (r.groups.size() != 1) return refuse("one group expected");
      if (g[0] != '-' && !NibbleOf(g[0], lo)) return refuse("not a nibble letter");
      if (g[1] != '-' && !NibbleOf(g[1], hi)) return refuse("not a nibble letter");
      if (g[0] != '-') p.kByte = uint8_t((p.kByte & 0xF0) | lo);
      if (g[1] != '-') p.kByte = uint8_t((p.kByte & 0x0F) | (hi << 4));
      break;
    // Uses the last two characters where "h" uses the first two, the same places FirstGroup reads
    // them from.
    case 'b':
      if (r.groups.size() != 1) return refuse("one group expected");
      if (g[2] != '-' && !NibbleOf(g[2], lo)) return refuse("not a nibble letter");
      if (g[3] != '-' && !NibbleOf(g[3], hi)) return refuse("not a nibble letter");
      if (g[2] != '-') p.lByte = uint8_t((p.lByte & 0xF0) | lo);
      if (g[3] != '-') p.lByte = uint8_t((p.lByte & 0x0F) | (hi << 4));
      break;
    default:
      // "g" reads register "I" back and cannot be written; the setpoint is written through "I"
      // itself.
      if (!IsNumberCommand(r.command) || r.command == 'g') return refuse("no such register");
      if (r.groups.size() != 1 || !Digits(g, n)) return refuse("a value takes four digits");
      p.numbers[r.command] = uint16_t(n);
      if (r.command == 'A') Changed(st, r.address);
      break;
  }
  // Every command that breaks out of the switch has a group to read, so the optional holds a
  // value.
  return {DataLine(st.number, r.addressChars, r.command, {*FirstGroup(st, r.address, r.command)})};
}

// The class is that of the richest content: a point with both analog and counter sends both but is
// class 3. Values are read now, not when the report was queued.
std::string Numotel1::ReportLine(const Station& st, int address) const {
  const Point& p = st.points[std::size_t(address)];
  std::vector<std::string> groups{StatusGroup(st, address)};
  char cls = p.command ? '1' : '0';
  if (p.hasAnalog) {
    groups.push_back(*FirstGroup(st, address, 'A'));
    cls = '2';
  }
  if (p.hasCounter) {
    groups.push_back(FourDigits(p.counter / 10000));
    groups.push_back(FourDigits(p.counter % 10000));
    cls = '3';
  }
  return DataLine(st.number, TwoDigits(address), cls, groups);
}

// Searches from the oldest entry and passes over plain lines. Without a station any report will
// do.
std::optional<std::size_t> Numotel1::FindReport(std::optional<int> station) const {
  for (std::size_t i = 0; i < queue_.size(); ++i)
    if (queue_[i].report && (!station || queue_[i].station == *station)) return i;
  return std::nullopt;
}

// Sends one queue entry, with next and answer saying what follows it. A plain line leaves the
// queue at once; a report stays or goes according to its mode.
std::vector<std::string> Numotel1::Deliver(std::size_t index, Next next, std::string answer) {
  // Refers into queue_, so it must not be used once the entry is erased; what is needed later is
  // copied first.
  Event& ev = queue_[index];
  if (!ev.report) {
    std::string line = ev.line;
    deliveredLine_ = line;
    queue_.erase(queue_.begin() + long(index));
    return {line};
  }
  Station* st = Find(ev.station);
  if (!st) {
    queue_.erase(queue_.begin() + long(index));
    return Continue(next, std::move(answer));
  }
  Point& p = st->points[std::size_t(ev.address)];
  // With a limit of 3 the report goes out three times, and the fourth attempt drops it and moves
  // on to what follows.
  if (ev.deliveries >= config_.deliveriesWithoutAck) {
    Error("report of station " + std::to_string(ev.station) + " address " +
          std::to_string(ev.address) + " given up: never acknowledged");
    p.unacknowledged = false;
    queue_.erase(queue_.begin() + long(index));
    return Continue(next, std::move(answer));
  }
  // Later changes are measured against the value last sent, not the one last set.
  if (p.hasAnalog) p.reportedAnalog = uint16_t(std::stoi(*FirstGroup(*st, ev.address, 'A')));
  // Modes 2 and 3 have this bit: their reports go out once without waiting for an acknowledgement.
  if ((p.mode & 2) != 0) {
    p.unacknowledged = false;
    const std::string line = ReportLine(*st, ev.address);
    const int station = ev.station;
    const int address = ev.address;
    queue_.erase(queue_.begin() + long(index));
    // With a turnaround the rest waits for TakeDue, giving the PC a gap to speak in. Without one
    // it follows in the same answer.
    if (config_.turnaroundMs > 0) {
      awaiting_ = Awaiting{station, address, next, std::move(answer),
                           RealNowMs() + config_.turnaroundMs};
      return {line};
    }
    std::vector<std::string> lines{line};
    for (auto& l : Continue(next, std::move(answer))) lines.push_back(std::move(l));
    return lines;
  }
  // The entry stays queued until its acknowledgement, so a PC that polls again gets the same
  // report again.
  p.unacknowledged = true;
  ++ev.deliveries;
  awaiting_ = Awaiting{ev.station, ev.address, next, std::move(answer)};
  return {ReportLine(*st, ev.address)};
}

// A continued poll can deliver another report and set awaiting_ anew, so callers clear the old one
// first. When the queue has run out the poll ends with the empty line.
std::vector<std::string> Numotel1::Continue(Next next, std::string answer) {
  switch (next) {
    case Next::kAnswer:
      if (answer.empty()) return {};
      return {std::move(answer)};
    case Next::kPoll:
      return NextPollLines();
    case Next::kTimedPoll:
      return NextTimedLines();
  }
  return {};
}

std::vector<std::string> Numotel1::NextPollLines() {
  if (queue_.empty()) return {std::string(kEmptyLine)};
  return Deliver(0, Next::kPoll, {});
}

// Gives reports of the connected station alone. Plain lines and other stations' reports wait for
// the "5" poll.
std::vector<std::string> Numotel1::NextTimedLines() {
  const auto index = connected_ ? FindReport(*connected_) : std::nullopt;
  if (!index) return {std::string(kEmptyLine)};
  return Deliver(*index, Next::kTimedPoll, {});
}

void Numotel1::QueueEvent(Event event) {
  if (queue_.size() >= config_.queueLimit) {
    Error("report queue full: the oldest entry dropped");
    queue_.pop_front();
  }
  queue_.push_back(std::move(event));
}

// A point has at most one entry. Since the line is built on delivery, a waiting entry already
// covers later changes.
void Numotel1::QueueReport(int station, int address) {
  for (const Event& e : queue_)
    if (e.report && e.station == station && e.address == address) return;
  Event e;
  e.report = true;
  e.station = station;
  e.address = address;
  QueueEvent(std::move(e));
}

// Stamped with the host's clock rather than the station's, so setting the station clock does not
// reorder the history.
void Numotel1::Changed(Station& st, int address) {
  const Point& p = st.points[std::size_t(address)];
  auto& changes = st.changes[std::size_t(address)];
  const auto analog = p.numbers.find('A');
  changes.push_back(
      {platform::WallNowMs(), p.status, analog == p.numbers.end() ? uint16_t(4000) : analog->second});
  while (changes.size() > kSamplesKept) changes.pop_front();
}

// Sets a value as if the plant had changed it: the history gets a sample, and a report is queued
// if the status, counter or analog value calls for one.
bool Numotel1::SetValueLocked(Station& st, int address, char letter, long long value) {
  Point& p = st.points[std::size_t(address)];
  const uint8_t status = p.status;
  const uint32_t counter = p.counter;
  if (!SetLetterValue(p, letter, value)) return false;
  Changed(st, address);
  bool report = p.status != status || p.counter != counter;
  if (letter == 'A') {
    const int moved = std::abs(int(p.numbers['A']) - int(p.reportedAnalog));
    // Threshold 10 with 4100 last reported: 4109 stays quiet, 4110 reports. Threshold 0 reports
    // any difference, but an unchanged value does not.
    report = moved > 0 && moved >= int(p.threshold);
  }
  if (report && p.mode != 3) QueueReport(st.number, address);
  return true;
}

// One station is connected at a time. The same station again just refreshes the idle time; another
// hangs up the first and costs a dial.
void Numotel1::Connect(int station) {
  const int64_t now = platform::NowMs();
  lastUseMs_ = now;
  if (connected_ == station) return;
  if (connected_) Hangup("redial");
  connected_ = station;
  dialDelayMs_ = config_.dialMs;
  // An end time of -1 marks the record as open, which is what Hangup searches for.
  connections_.Add({station, now, -1, {}});
}

// Searched from the newest record back, because the same station may have earlier, closed ones.
void Numotel1::Hangup(const std::string& why) {
  if (!connected_) return;
  for (auto it = connections_.Kept().rbegin(); it != connections_.Kept().rend(); ++it) {
    if (it->station == *connected_ && it->endMs < 0) {
      it->endMs = platform::NowMs();
      it->end = why;
      break;
    }
  }
  connected_.reset();
}

void Numotel1::CheckIdle() {
  if (connected_ && config_.hangupMs > 0 && platform::NowMs() - lastUseMs_ > config_.hangupMs)
    Hangup("idle");
}

// Sends what was parked once its time has come. A negative due time means waiting for an
// acknowledgement, which no passing of time settles.
std::vector<Output> Numotel1::TakeDue() {
  std::lock_guard lock(mutex_);
  if (!awaiting_ || awaiting_->dueMs < 0 || RealNowMs() < awaiting_->dueMs) return {};
  Awaiting held = std::move(*awaiting_);
  // Cleared before Continue, which may park the next report here.
  awaiting_.reset();
  // The PC waited instead of asking again: its next request is a new one.
  repeat_.reset();
  return Finish(Continue(held.next, std::move(held.answer)), 0);
}

// Time left until TakeDue has something to send: 0 when overdue, nullopt when nothing is timed.
std::optional<int64_t> Numotel1::DueInMs() const {
  std::lock_guard lock(mutex_);
  if (!awaiting_ || awaiting_->dueMs < 0) return std::nullopt;
  return std::max<int64_t>(0, awaiting_->dueMs - RealNowMs());
}

// The callback runs with mutex_ held, so calling a locking method from it would lock the mutex a
// second time.
void Numotel1::SetTrace(Trace trace) {
  std::lock_guard lock(mutex_);
  trace_ = std::move(trace);
}

// Faults strike from the front. One that does not fit the present request, such as kInPlace during
// a poll, stays there and holds up those behind it.
void Numotel1::InjectFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void Numotel1::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// The line answers every plain poll until this is called with nullopt.
void Numotel1::HoldPolls(std::optional<std::string> line) {
  std::lock_guard lock(mutex_);
  pollHold_ = std::move(line);
}

void Numotel1::QueueLine(const std::string& line) {
  std::lock_guard lock(mutex_);
  Event e;
  e.line = line;
  QueueEvent(std::move(e));
}

// The queued error line names station 0, so the PC has to ask with "H" at 40 who is calling. One
// caller is remembered, the latest.
void Numotel1::QueueSilentCall(int station) {
  std::lock_guard lock(mutex_);
  caller_ = station;
  Event e;
  e.line = ErrorLine(53, 0);
  QueueEvent(std::move(e));
}

bool Numotel1::SetValue(int station, int address, char letter, long long value,
                        std::string* why) {
  std::lock_guard lock(mutex_);
  Station* st = Find(station);
  long long low = 0;
  long long high = 0;
  if (!st || address < 0 || address >= kPoints) {
    if (why) *why = "no station " + std::to_string(station) + " or address out of 0-55";
    return false;
  }
  if (!LetterRange(letter, low, high) || value < low || value > high) {
    if (why)
      *why = "letter '" + std::string(1, letter) + "' takes " + std::to_string(low) + " to " +
             std::to_string(high);
    return false;
  }
  return SetValueLocked(*st, address, letter, value);
}

std::optional<long long> Numotel1::Value(int station, int address, char letter) const {
  std::lock_guard lock(mutex_);
  const Station* st = Find(station);
  if (!st || address < 0 || address >= kPoints) return std::nullopt;
  return LetterValue(st->points[std::size_t(address)], letter);
}

// Queues a report whatever the mode. In mode 3, where changes report nothing, it goes out without
// waiting for an acknowledgement.
bool Numotel1::Report(int station, int address, std::string* why) {
  std::lock_guard lock(mutex_);
  Station* st = Find(station);
  if (!st || address < 0 || address >= kPoints) {
    if (why) *why = "no station " + std::to_string(station) + " or address out of 0-55";
    return false;
  }
  QueueReport(station, address);
  return true;
}

bool Numotel1::SetReach(int station, Reach reach, int errorCode, std::string* why) {
  std::lock_guard lock(mutex_);
  Station* st = Find(station);
  if (!st) {
    if (why) *why = "no station " + std::to_string(station);
    return false;
  }
  // The code is checked and stored for an unreachable station only; for the other states it is
  // ignored.
  if (reach == Reach::kUnreachable) {
    if (!IsErrorCode(errorCode)) {
      if (why) *why = "error codes are 7-16, 19-27 and 51-53";
      return false;
    }
    st->errorCode = errorCode;
  }
  // The '+' status line is queued on the way back on line. Setting a station on line that already
  // is queues nothing.
  if (reach == Reach::kOnLine && st->reach != Reach::kOnLine) {
    Event e;
    e.line = StatusLine(station, '+');
    QueueEvent(std::move(e));
  }
  st->reach = reach;
  return true;
}

void Numotel1::Advance(int64_t ms) {
  std::lock_guard lock(mutex_);
  CheckIdle();
  for (auto& [number, st] : stations_) {
    for (LineEvent& e : st.events) {
      e.elapsedMs += ms;
      // At most one line per call, however long the step: 130000 ms with a period of 60000 queues
      // one and carries 10000 over.
      if (e.elapsedMs < e.periodMs) continue;
      e.elapsedMs %= e.periodMs;
      QueueEvent(Event{false, number, 0, e.line, 0});
    }
    for (Schedule& s : st.schedules) {
      s.elapsedMs += ms;
      // 4500 ms with a period of 2000 gives two steps and carries 500 over. Periods divide here
      // and must not be 0.
      int64_t steps = s.elapsedMs / s.periodMs;
      s.elapsedMs %= s.periodMs;
      // Bounds the work of one long step. Steps beyond 1000 are dropped, not made up later.
      steps = std::min<int64_t>(steps, 1000);
      long long low = 0;
      long long high = 0;
      LetterRange(s.letter, low, high);
      for (int64_t i = 0; i < steps; ++i) {
        long long v = LetterValue(st.points[std::size_t(s.address)], s.letter).value_or(0);
        if (s.letter == 'H' || s.letter == 'Y' || s.letter == 'C' || s.letter == 'K' ||
            s.letter == 'L') {
          // An xor mask, so two steps bring the byte back to where it was.
          v ^= s.step & 0xFF;
        } else if (s.letter == 'B') {
          v = v ? 0 : 1;
        } else {
          v += s.step;
          // Past one end the value starts at the other, without carrying the excess: "A" at 5998
          // plus 5 becomes -4000.
          if (v > high) v = low;
          if (v < low) v = high;
        }
        // Goes the same way as a value set from outside, so scheduled changes enter the history
        // and queue reports too.
        SetValueLocked(st, s.address, s.letter, v);
      }
    }
  }
}

// Hands out a copy, so the caller can read it after the lock is released.
std::optional<Point> Numotel1::PointOf(int station, int address) const {
  std::lock_guard lock(mutex_);
  const Station* st = Find(station);
  if (!st || address < 0 || address >= kPoints) return std::nullopt;
  return st->points[std::size_t(address)];
}

// Programs count from 1 here and from 0 in the array. One that was never set reads as 0.
std::optional<uint32_t> Numotel1::Program(int station, int program) const {
  std::lock_guard lock(mutex_);
  const Station* st = Find(station);
  if (!st || program < 1 || program > kPrograms) return std::nullopt;
  return st->programs[std::size_t(program - 1)];
}

std::optional<int64_t> Numotel1::StationClockMs(int station) const {
  std::lock_guard lock(mutex_);
  const Station* st = Find(station);
  if (!st) return std::nullopt;
  return StationNowMs(*st);
}

std::optional<int> Numotel1::Connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

std::vector<ConnectionRecord> Numotel1::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_.Items();
}

std::vector<std::string> Numotel1::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_.Items();
}

std::vector<std::string> Numotel1::Answers() const {
  std::lock_guard lock(mutex_);
  return answers_.Items();
}

std::vector<std::string> Numotel1::ProtocolErrors() const {
  std::lock_guard lock(mutex_);
  return errors_.Items();
}

std::size_t Numotel1::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.Total();
}

std::size_t Numotel1::ProtocolErrorCount() const {
  std::lock_guard lock(mutex_);
  return errors_.Total();
}

// Includes reports already sent that still wait for their acknowledgement.
std::size_t Numotel1::QueuedEvents() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

// Counts the PC's disconnect bytes; hangups for idling, redialling or an unreachable station are
// not in it.
int Numotel1::Disconnects() const {
  std::lock_guard lock(mutex_);
  return disconnects_;
}

}  // namespace sim::numotel
