/*
 * Simulates the stations behind the router as tables of data words, one table per MFA. Answer
 * takes a PC's command, finds the station and either reads words into response pages or writes
 * them and returns the telegrams that the change sets off. SetValue, ChangeStatus and Advance
 * change the stations from the simulator's side and return the pages to send. The entry points
 * that touch station data lock mutex_, while helpers such as Find, Write and SpontaneousPage count
 * on the caller holding it. A failed station still takes new values from the simulator's side but
 * sends nothing.
 */
#include "sim/router291/station_set.h"

#include <algorithm>
#include <climits>

#include "sim/router291/station_words.h"

namespace sim::router291 {
namespace {

// Positions in CommandRecord::words. The address word holds the DW in byte 0, the MFA in byte 1
// and the station in bytes 2 and 3. The command word holds the item count in byte 2 and the
// request type in byte 3.
constexpr std::size_t kDwRoute = 6;
constexpr std::size_t kDwPc = 16;
constexpr std::size_t kDwCommand = 17;
constexpr std::size_t kDwAddress = 18;
constexpr uint8_t kSemaphoreRoute = 5;
constexpr uint16_t kEveryStation = 32000;
constexpr uint8_t kDwStationTime = 6;

// Low byte first: bytes 2 and 3 of 0x00 and 0x7D give 0x7D00, which is 32000, the number in
// kEveryStation.
uint16_t High16(const Word& w) { return uint16_t(w[2] | w[3] << 8); }

bool IsBinary(MfaKind k) { return k == MfaKind::kBi || k == MfaKind::kBn || k == MfaKind::kDo; }
bool IsAnalog(MfaKind k) { return k == MfaKind::kAi || k == MfaKind::kAo || k == MfaKind::kCfb; }

// The data word whose content a telegram carries. It has to name a word that ApplyValue fills for
// the same kind, or changes of the value would go unnoticed.
uint8_t SpontaneousDw(MfaKind k) { return IsBinary(k) ? 2 : IsAnalog(k) ? 3 : 6; }

// Binary kinds keep just the low byte of the integer part, in byte 3: 257.9 becomes 0x01 and -1
// becomes 0xFF. The other kinds use the station's float format.
Word ValueWord(MfaKind kind, double value) {
  // Held inside int first: a value beyond it has no integer part to take the low byte of.
  if (IsBinary(kind))
    return Word{0, 0, 0, uint8_t(int(std::clamp(value, double(INT_MIN), double(INT_MAX))) & 0xFF)};
  Word w = StationFloatWord(value);
  // A CFB value keeps only the upper two bytes of the float word, so it is coarser than the same
  // value in an AI.
  if (kind == MfaKind::kCfb) w[0] = w[1] = 0;
  return w;
}

}  // namespace

// Builds the tables and the schedule. A station number or MFA number that occurs twice keeps its
// last configuration.
StationSet::StationSet(std::vector<StationConfig> stations, uint16_t routerPcNumber)
    : routerPcNumber_(routerPcNumber) {
  for (auto& config : stations) {
    Station s;
    s.config = config;
    for (const auto& m : config.mfas) {
      Mfa mfa;
      mfa.config = m;
      // The raw words come after the value, so a raw word given for the same DW wins.
      ApplyValue(mfa);
      for (const auto& [dw, value] : m.rawWords) mfa.dws[dw] = WordOf(value);
      s.mfas[m.mfa] = mfa;
    }
    // Every station has its status MFA and the MFA of the alive check.
    for (uint8_t n : {kMfaStatus, kMfaAlive}) {
      // An MFA from the configuration is kept as it is; only a missing one is made up here.
      if (s.mfas.count(n)) continue;
      Mfa mfa;
      mfa.config.mfa = n;
      mfa.config.kind = MfaKind::kBi;
      mfa.config.value = n == kMfaStatus ? config.status : 0;
      ApplyValue(mfa);
      s.mfas[n] = mfa;
    }
    // Byte 2 is the previous status and byte 3 the present one, the layout that ChangeStatus keeps
    // up. At the start both are the same. This replaces whatever the configuration put into DW 2
    // of the status MFA.
    s.mfas[kMfaStatus].dws[2] = Word{0, 0, config.status, config.status};
    stations_[config.station] = std::move(s);
  }
  // The first change falls one full period after the start. Leaving out periods of zero or less
  // also matters to Advance, whose catch-up loop ends only because each turn adds a positive
  // period.
  for (const auto& [number, s] : stations_)
    for (const auto& [n, m] : s.mfas)
      if (m.config.periodMs > 0) schedule_.push(Due{m.config.periodMs, number, n});
}

// Writes the configured value into the words where this kind shows it and leaves the other words
// alone, among them the reporting targets. It works from config, so a value that a PC wrote into
// one of these words is replaced the next time SetValue or Advance calls it.
void StationSet::ApplyValue(Mfa& m) {
  const MfaConfig& c = m.config;
  switch (c.kind) {
    case MfaKind::kAi:
    case MfaKind::kCfb:
      m.dws[3] = ValueWord(c.kind, c.value);
      break;
    case MfaKind::kAo:
      // Bit 6: set by hand; bit 4: automatic.
      m.dws[2] = Word{0, 0, 0, uint8_t(c.manual ? 0x40 : 0x10)};
      m.dws[3] = ValueWord(c.kind, c.value);
      m.dws[5] = Word{uint8_t(c.da ? 0x08 : 0), 0, 0, 0};
      break;
    case MfaKind::kBi:
    case MfaKind::kBn:
    case MfaKind::kDo:
      m.dws[2] = ValueWord(c.kind, c.value);
      break;
    case MfaKind::kCiv:
      // DW 10 is the counter's set value and DW 6 its count; they start out equal and drift apart
      // only through writes.
      m.dws[10] = ValueWord(c.kind, c.value);
      m.dws[6] = m.dws[10];
      break;
    default:
      m.dws[6] = ValueWord(c.kind, c.value);
      break;
  }
}

// Expects the plain station number, with bit 15 already cleared, and mutex_ held. Null means that
// there is no such station.
StationSet::Station* StationSet::Find(uint16_t station) {
  const auto it = stations_.find(station);
  return it == stations_.end() ? nullptr : &it->second;
}

const StationSet::Station* StationSet::Find(uint16_t station) const {
  const auto it = stations_.find(station);
  return it == stations_.end() ? nullptr : &it->second;
}

StationHandler StationSet::Handler() {
  // The handler holds a bare pointer to this set, so the set must outlive it and must not be
  // moved.
  return [this](const CommandRecord& command) { return Answer(command); };
}

// Echoes the command's address so that the PC can match the answer. The answer goes to the PC
// number in the command, unless SetAnswerTarget has put another in its place.
PageHeader StationSet::HeaderOf(const Station& s, const CommandRecord& command) const {
  PageHeader h;
  const Word address = command.words[kDwAddress];
  h.commandPage = uint8_t(command.page);
  h.dw = address[0];
  h.mfa = address[1];
  h.station = High16(address);
  h.eprom = s.config.eprom;
  h.code = s.config.code;
  h.indexSoft = s.config.indexSoft;
  h.target = s.answerTarget.value_or(High16(command.words[kDwPc]));
  return h;
}

StationAnswer StationSet::Answer(const CommandRecord& command) {
  std::lock_guard lock(mutex_);
  // Everything below reads the words up to the address; a shorter command gets an empty answer.
  if (command.words.size() <= kDwAddress) return {};
  const Word address = command.words[kDwAddress];
  const uint8_t requestType = command.words[kDwCommand][3];
  // Comes before the station lookup because one enable command can name several stations, or 32000
  // for all, which is no entry in stations_.
  if ((address[0] == 0x22 || address[0] == 0x23) && (requestType == 1 || requestType == 2))
    return Enable(command);
  // The date and time sent to station 32000, written here as bytes 0x00 and 0x7D. It is stored
  // once for the whole set, and no station answers.
  if (address == Word{kDwStationTime, kMfaStatus, 0x00, 0x7D}) {
    pcDateTime_ = WordValue(command.words[kDwAddress + 1 < command.words.size() ? 19 : 18]);
    return {};
  }
  // Bit 15 is not part of the number: 0x800C looks up station 12. The header still echoes the full
  // 0x800C.
  const uint16_t number = High16(address) & 0x7FFF;
  Station* s = Find(number);
  // An unknown station and a failed one look the same to the PC: a page without data, marked as no
  // answer.
  if (!s || s->config.failed) {
    PageHeader h;
    h.attention = kAttentionNoAnswer;
    h.commandPage = uint8_t(command.page);
    h.dw = address[0];
    h.mfa = address[1];
    h.station = High16(address);
    return ResponsePages{BuildResponsePage(h, {})};
  }
  switch (requestType) {
    case 0x40:
    case 0x41:
      return ReadAnswer(*s, command, requestType);
    case 0x43:
      return CollectAnswer(*s, command);
    case 0x60:
    case 0x62:
    case 0x63:
      return HistoryAnswer(*s, command, requestType);
    default:
      return Write(*s, command);
  }
}

// Type 0x40 reads consecutive DWs of one MFA, type 0x41 the same DW of consecutive MFAs. Starting
// at DW 2 of MFA 10 with a count of 3, the first gives DW 2, 3 and 4 of MFA 10, the second DW 2 of
// MFA 10, 11 and 12.
ResponsePages StationSet::ReadAnswer(Station& s, const CommandRecord& command,
                                     uint8_t requestType) {
  PageHeader h = HeaderOf(s, command);
  h.type = requestType == 0x40 ? kTypeRead : kTypeReadPerMfa;
  if (command.words[kDwRoute][2] == kSemaphoreRoute) {
    h.category = kSemaphoreCategory;
    h.attention = kAttentionSemaphore;
  }
  const std::size_t count = std::min<std::size_t>(command.words[kDwCommand][2], kMaxReadItems);
  std::vector<Word> items;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t dw = requestType == 0x40 ? h.dw + i : h.dw;
    const int mfa = requestType == 0x40 ? h.mfa : int(h.mfa + i);
    // An item that does not exist is sent as zeros rather than left out, so the later ones keep
    // their place. The test for 256 stops a run past MFA 255 from wrapping round to MFA 0.
    Word value{0, 0, 0, 0};
    if (const auto it = s.mfas.find(uint8_t(mfa));
        mfa < 256 && it != s.mfas.end() && dw < kStationDws)
      value = it->second.dws[dw];
    items.push_back(value);
  }
  return {BuildResponsePage(h, items)};
}

// The first address word names one item, as its other half is the station; each later word names
// two. The number of items is therefore odd, and after the first they pair up evenly: items 1 2 3
// 4 5 are answered as 1 3 2 5 4.
ResponsePages StationSet::CollectAnswer(Station& s, const CommandRecord& command) {
  PageHeader h = HeaderOf(s, command);
  h.type = kTypeMultiRandom;
  std::vector<std::pair<uint8_t, uint8_t>> items;  // DW, MFA
  const Word first = command.words[kDwAddress];
  items.emplace_back(first[0] & 0x7F, first[1]);
  for (std::size_t i = kDwAddress + 1; i < command.words.size(); ++i) {
    const Word& w = command.words[i];
    items.emplace_back(w[0] & 0x7F, w[1]);
    items.emplace_back(w[2] & 0x7F, w[3]);
  }
  std::vector<Word> values;
  for (const auto& [dw, mfa] : items) {
    const auto it = s.mfas.find(mfa);
    values.push_back(it != s.mfas.end() && dw < kStationDws ? it->second.dws[dw]
                                                            : Word{0, 0, 0, 0});
  }
  // The first item stands alone; each following pair goes out in reverse order.
  for (std::size_t i = 1; i + 1 < values.size(); i += 2) std::swap(values[i], values[i + 1]);
  return {BuildResponsePage(h, values)};
}

// Returns the entries from start to end, both included, newest first. A command too short to carry
// a limit leaves that side open.
ResponsePages StationSet::HistoryAnswer(Station& s, const CommandRecord& command,
                                        uint8_t requestType) {
  PageHeader h = HeaderOf(s, command);
  h.station = h.station & 0x7FFF;
  h.type = uint8_t(requestType - 0x40);
  const uint32_t start = command.words.size() > 19 ? WordValue(command.words[19]) : 0;
  const uint32_t end = command.words.size() > 35 ? WordValue(command.words[35]) : 0xFFFFFFFF;
  std::vector<HistoryEntry> entries;
  MfaKind kind = MfaKind::kAi;
  if (const auto it = s.mfas.find(h.mfa); it != s.mfas.end()) {
    kind = it->second.config.kind;
    for (const auto& e : it->second.config.history)
      if (!StationTimeBefore(e.time, start) && !StationTimeBefore(end, e.time))
        entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) { return b.time < a.time; });
  ResponsePages pages;
  std::size_t at = 0;
  // The body runs at least once, so an MFA without matching entries still gets one empty page with
  // the end mark.
  do {
    std::vector<Word> items;
    for (std::size_t n = 0; n < kHistoryEntriesPerPage && at < entries.size(); ++n, ++at) {
      items.push_back(WordOf(entries[at].time));
      items.push_back(ValueWord(kind, entries[at].value));
    }
    PageHeader page = h;
    // Tested after the page is filled, so a last page that is exactly full carries the mark itself
    // and no empty page follows.
    if (at >= entries.size()) page.historyMark = kHistoryEndMark;
    pages.push_back(BuildResponsePage(page, items));
  } while (at < entries.size());
  return pages;
}

bool StationSet::Mfa::Reports() const {
  return config.spontaneous || dws[kDwRouterTarget] != Word{0, 0, 0, 0} ||
         dws[kDwRoutelTarget][0] != 0;
}

std::optional<uint16_t> StationSet::Mfa::Target() const {
  // Router form: 0x00, code, PC number lo, code.
  const Word& t = dws[kDwRouterTarget];
  // Only the low byte of the PC number is stored, and the upper part is fixed: a byte of 5 gives
  // 0x7C05, or 31749.
  if (t != Word{0, 0, 0, 0}) return uint16_t(0x7C00 | t[2]);
  return std::nullopt;
}

std::optional<SpontaneousTelegram> StationSet::TelegramOf(const Station& s, const Mfa& m) const {
  if (!m.Reports()) return std::nullopt;
  SpontaneousTelegram t;
  // The MFA's own target comes first, then the station's, then the router's PC number. An MFA
  // enabled only through the Routel word has no target of its own and uses the latter two.
  t.target = m.Target().value_or(s.config.target.value_or(routerPcNumber_));
  t.dw = SpontaneousDw(m.config.kind);
  t.mfa = m.config.mfa;
  t.value = m.dws[t.dw];
  return t;
}

// Compares the reporting word with its earlier content. With bit 2 masked (0x04), going from 0x01
// to 0x05 changes only that bit and stays silent; going from 0x01 to 0x07 also changes bit 1 and
// is reported.
std::optional<SpontaneousTelegram> StationSet::ChangeOf(const Station& s, const Mfa& m,
                                                        const Word& old) const {
  const Word& now = m.dws[SpontaneousDw(m.config.kind)];
  if (now == old) return std::nullopt;
  // Bits switched off one by one stay silent when only they changed.
  if (IsBinary(m.config.kind) && old[0] == now[0] && old[1] == now[1] && old[2] == now[2] &&
      ((old[3] ^ now[3]) & ~m.dws[kDwBitMask][1] & 0xFF) == 0)
    return std::nullopt;
  return TelegramOf(s, m);
}

// Reads the command as pairs of address and target word; an address left without a target at the
// end is ignored. Pairs for unknown stations or MFAs are passed over and the rest still take
// effect.
StationAnswer StationSet::Enable(const CommandRecord& command) {
  StationAnswer answer;
  std::vector<uint16_t> askAll;  // the PC of each ask-all in the command
  for (std::size_t i = kDwAddress; i + 1 < command.words.size(); i += 2) {
    const Word address = command.words[i];
    const Word target = command.words[i + 1];
    const uint16_t number = High16(address) & 0x7FFF;
    const uint8_t mfaNumber = address[1];
    // An enable for station 32000 on the alive MFA is a request for replies and stores nothing.
    // The replies go to the PC named in its target word.
    if (number == kEveryStation && mfaNumber == kMfaAlive) {
      askAll.push_back(uint16_t(0x7C00 | target[2]));
      continue;
    }
    Station* s = Find(number);
    if (!s) continue;
    auto it = s->mfas.find(mfaNumber);
    if (it == s->mfas.end()) continue;
    // The enable commands write the MFA's target DW; all zero switches reporting off.
    it->second.dws[address[0]] = target;
  }
  if (askAll.empty()) return answer;
  // The alive check: every station that works replies, one after the other on the bus.
  answer.more = [this, askAll, at = std::size_t(0),
                 from = uint32_t(0)]() mutable -> std::optional<std::vector<Word>> {
    // Each call yields one page, going through all stations for one PC before starting again at 0
    // for the next. An empty result means that all replies are out.
    while (at < askAll.size()) {
      if (auto page = AliveReply(from, askAll[at])) {
        ++from;
        return page;
      }
      ++at;
      from = 0;
    }
    return std::nullopt;
  };
  return answer;
}

// Finds the first working station numbered from or higher and leaves its number in from; the
// caller adds one before asking again. The replies are fetched after Answer has released mutex_,
// so the lock is taken here, and a station that has failed in the meantime is skipped.
std::optional<std::vector<Word>> StationSet::AliveReply(uint32_t& from, uint16_t target) {
  std::lock_guard lock(mutex_);
  // from is wider than a station number so that it can pass 0xFFFF: after station 65535 it becomes
  // 65536 and the search ends instead of starting over at 0.
  for (auto it = stations_.lower_bound(uint16_t(std::min<uint32_t>(from, 0xFFFF)));
       from <= 0xFFFF && it != stations_.end(); ++it) {
    Station& s = it->second;
    if (s.config.failed) continue;
    from = it->first;
    SpontaneousTelegram t;
    t.target = target;
    t.dw = 2;
    t.mfa = kMfaAlive;
    t.value = s.mfas[kMfaAlive].dws[2];
    PageHeader h;
    h.station = it->first;
    h.eprom = s.config.eprom;
    h.code = s.config.code;
    h.indexSoft = s.config.indexSoft;
    return BuildSpontaneousPage(h, std::vector<SpontaneousTelegram>{t});
  }
  return std::nullopt;
}

ResponsePages StationSet::Write(Station& s, const CommandRecord& command) {
  // Value and triple writes carry address and value pairs; the others an address and
  // consecutive values.
  const bool pairs = command.words[kDwCommand][3] == 2;
  // The spontaneous DW of each MFA written, as it was before the command.
  std::map<uint8_t, Word> before;
  const auto put = [&](const Word& address, std::size_t dw, const Word& value) {
    const auto it = s.mfas.find(address[1]);
    if (it == s.mfas.end() || dw >= kStationDws) return;
    Mfa& m = it->second;
    // emplace keeps the first entry, so an MFA written several times in one command is compared
    // with its state before the command. It gives one telegram at most, and none if the value ends
    // up where it began.
    before.emplace(m.config.mfa, m.dws[SpontaneousDw(m.config.kind)]);
    // An output's new value lands in the word that SpontaneousDw names, so that a PC's write to an
    // output is reported like any other change. The word addressed by the command stays as it was.
    std::size_t target = dw;
    // Outputs take their new value at DW 8 (DW 5 for a CFB) and show it where it is read.
    if (dw == 8 && m.config.kind == MfaKind::kAo) target = 3;
    if (dw == 8 && m.config.kind == MfaKind::kDo) target = 2;
    if (dw == 5 && m.config.kind == MfaKind::kCfb) target = 3;
    // The difference must be taken before DW 10 is overwritten below. With DW 10 at 100 and the
    // count at 130, writing 150 moves the count to 180.
    if (dw == 10 && m.config.kind == MfaKind::kCiv) {
      // DW 10 sets the counter: the count in DW 6 moves by as much.
      const double delta = StationFloatValue(value) - StationFloatValue(m.dws[10]);
      m.dws[6] = StationFloatWord(StationFloatValue(m.dws[6]) + delta);
    }
    m.dws[target] = value;
  };
  if (pairs) {
    for (std::size_t i = kDwAddress; i + 1 < command.words.size(); i += 2)
      put(command.words[i], command.words[i][0], command.words[i + 1]);
  } else {
    // Each further word goes to the next DW of the same MFA: with DW 8 in the address, words 19
    // and 20 go to DW 8 and DW 9.
    const Word address = command.words[kDwAddress];
    for (std::size_t i = kDwAddress + 1; i < command.words.size(); ++i)
      put(address, address[0] + (i - kDwAddress - 1), command.words[i]);
  }
  ResponsePages pages;
  for (const auto& [mfa, old] : before)
    if (auto t = ChangeOf(s, s.mfas[mfa], old))
      pages.push_back(SpontaneousPage(s.config.station, {*t}));
  return pages;
}

// Does not lock, as its callers here already hold mutex_. For an unknown station the page goes out
// with the default station data in its header.
std::vector<Word> StationSet::SpontaneousPage(
    uint16_t station, const std::vector<SpontaneousTelegram>& telegrams) const {
  PageHeader h;
  h.station = station;
  if (const Station* s = Find(station)) {
    h.eprom = s->config.eprom;
    h.code = s->config.code;
    h.indexSoft = s->config.indexSoft;
  }
  return BuildSpontaneousPage(h, telegrams);
}

ResponsePages StationSet::SetValue(uint16_t station, uint8_t mfa, double value) {
  std::lock_guard lock(mutex_);
  Station* s = Find(station);
  if (!s) return {};
  const auto it = s->mfas.find(mfa);
  if (it == s->mfas.end()) return {};
  Mfa& m = it->second;
  // Taken before ApplyValue overwrites it, as ChangeOf needs both states. A failed station keeps
  // the new value but returns no page.
  const Word old = m.dws[SpontaneousDw(m.config.kind)];
  m.config.value = value;
  ApplyValue(m);
  if (s->config.failed) return {};
  if (auto t = ChangeOf(*s, m, old)) return {SpontaneousPage(station, {*t})};
  return {};
}

ResponsePages StationSet::ChangeStatus(uint16_t station, uint8_t newStatus) {
  std::lock_guard lock(mutex_);
  Station* s = Find(station);
  if (!s) return {};
  Mfa& m = s->mfas[kMfaStatus];
  // The present status moves to byte 2 and the new one to byte 3: going from 0x10 to 0x12 gives 00
  // 00 10 12.
  const uint8_t old = m.dws[2][3];
  m.dws[2] = Word{0, 0, old, newStatus};
  s->config.status = newStatus;
  if (s->config.failed) return {};
  // The telegram is built here and not by TelegramOf because a status goes out even when reporting
  // was never enabled for the MFA, and even when the status is unchanged.
  SpontaneousTelegram t;
  t.target = m.Target().value_or(s->config.target.value_or(routerPcNumber_));
  t.dw = 2;
  t.mfa = kMfaStatus;
  t.value = m.dws[2];
  return {SpontaneousPage(station, {t})};
}

// Moves the simulated clock on and works off the changes that have come due. Zero or negative time
// does not move the clock, but anything already due is still handled.
ResponsePages StationSet::Advance(int64_t elapsedMs) {
  std::lock_guard lock(mutex_);
  if (elapsedMs > 0) scheduleMs_ += elapsedMs;
  // One page per station with the telegrams of all its MFAs that changed, stations and MFAs in
  // number order.
  std::map<uint16_t, std::map<uint8_t, bool>> changed;
  while (!schedule_.empty() && schedule_.top().atMs <= scheduleMs_) {
    Due due = schedule_.top();
    schedule_.pop();
    Station* s = Find(due.station);
    if (!s) continue;
    Mfa& m = s->mfas[due.mfa];
    // Catches up on all missed periods at once. With a period of 1000, due at 1000 and the clock
    // at 3500, the value takes three steps, the next change is due at 4000 and one telegram
    // reports the result.
    while (due.atMs <= scheduleMs_) {
      due.atMs += m.config.periodMs;
      m.config.value += m.config.step;
    }
    schedule_.push(due);
    changed[due.station][due.mfa] = true;
  }
  ResponsePages pages;
  for (const auto& [number, mfas] : changed) {
    Station& s = *Find(number);
    std::vector<SpontaneousTelegram> telegrams;
    for (const auto& entry : mfas) {
      Mfa& m = s.mfas[entry.first];
      ApplyValue(m);
      // Uses TelegramOf, not ChangeOf, so a scheduled MFA that has reporting enabled sends its
      // value even when a step of 0 left it the same.
      if (auto t = TelegramOf(s, m)) telegrams.push_back(*t);
    }
    if (!telegrams.empty() && !s.config.failed) pages.push_back(SpontaneousPage(number, telegrams));
  }
  return pages;
}

// Gives -1 when no MFA changes on its own and 0 when a change is already due, so a caller must not
// take -1 for a waiting time.
int64_t StationSet::NextChangeInMs() const {
  std::lock_guard lock(mutex_);
  if (schedule_.empty()) return -1;
  return std::max<int64_t>(0, schedule_.top().atMs - scheduleMs_);
}

void StationSet::SetFailed(uint16_t station, bool failed) {
  std::lock_guard lock(mutex_);
  if (Station* s = Find(station)) s->config.failed = failed;
}

// An empty target goes back to answering the PC number found in each command.
void StationSet::SetAnswerTarget(uint16_t station, std::optional<uint16_t> target) {
  std::lock_guard lock(mutex_);
  if (Station* s = Find(station)) s->answerTarget = target;
}

// Gives no value for an unknown station, MFA or DW, which sets these apart from a word that is all
// zeros.
std::optional<Word> StationSet::DataWord(uint16_t station, uint8_t mfa, uint8_t dw) const {
  std::lock_guard lock(mutex_);
  const Station* s = Find(station);
  if (!s || dw >= kStationDws) return std::nullopt;
  const auto it = s->mfas.find(mfa);
  if (it == s->mfas.end()) return std::nullopt;
  return it->second.dws[dw];
}

bool StationSet::SpontaneousEnabled(uint16_t station, uint8_t mfa) const {
  std::lock_guard lock(mutex_);
  const Station* s = Find(station);
  if (!s) return false;
  const auto it = s->mfas.find(mfa);
  return it != s->mfas.end() && it->second.Reports();
}

std::vector<uint8_t> StationSet::EnabledMfas(uint16_t station) const {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> mfas;
  if (const Station* s = Find(station))
    for (const auto& [n, m] : s->mfas)
      if (m.Reports()) mfas.push_back(n);
  return mfas;
}

uint32_t StationSet::PcDateTime() const {
  std::lock_guard lock(mutex_);
  return pcDateTime_;
}

}  // namespace sim::router291
