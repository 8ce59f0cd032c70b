#include "sim/router291/router291.h"

#include <algorithm>

namespace sim::router291 {
namespace {

constexpr uint8_t kNormal = 0x10;
constexpr uint8_t kPowerUp = 0x00;
constexpr std::size_t kP1Dw = 6;
constexpr std::size_t kPcNumberDw = 8;

uint16_t NextCommandPage(uint16_t page) {
  return page >= kLastCommandPage ? kFirstCommandPage : uint16_t(page + 1);
}

bool IsCommandPage(uint16_t page) { return page >= kFirstCommandPage && page <= kLastCommandPage; }

constexpr int kRingPages = kLastResponsePage - kFirstResponsePage + 1;

uint16_t PageBefore(uint16_t page) {
  return page <= kFirstResponsePage ? kLastResponsePage : uint16_t(page - 1);
}

// Pages from `from` up to `to` in ring order, `to` left out.
int RingDistance(uint16_t from, uint16_t to) {
  return ((int(to) - int(from)) % kRingPages + kRingPages) % kRingPages;
}

}  // namespace

Router291::Router291(Router291Config config)
    : config_(std::move(config)),
      commands_(config_.historyLimit),
      requests_(config_.historyLimit),
      errors_(config_.historyLimit) {
  PowerOn(config_.powerFailStart);
}

void Router291::PowerOn(bool afterPowerFail) {
  memory_ = PageMemory();
  p1_ = config_.p1;
  nextPagePtr_ = afterPowerFail ? 0 : config_.nextPagePtr;
  lastRead_ = PageBefore(nextPagePtr_ == 0 ? kFirstResponsePage : nextPagePtr_);
  memory_.SetText(0, 0, config_.identification, 4);
  memory_.Set(0, kP1Dw, Word{p1_, 0, 0, 0});
  memory_.Set(0, kPcNumberDw,
              Word{uint8_t(config_.pcNumber), uint8_t(config_.pcNumber >> 8), 0, 0});
  memory_.Set(
      1, 5,
      Word{uint8_t(config_.hostReadingCounter), uint8_t(config_.hostReadingCounter >> 8), 0, 0});
  memory_.Set(1, 7, WordOf(config_.reportBits));
  memory_.Set(1, 57,
              Word{0, 0, uint8_t(config_.stationCounter), uint8_t(config_.stationCounter >> 8)});
  memory_.SetReversedText(1, {56, 58, 59, 60}, config_.routelIdentification);
}

void Router291::Restart() {
  std::lock_guard lock(mutex_);
  PowerOn(true);
  // A request half received is lost with the power.
  parser_ = RequestParser();
  stickyStatus_ = kPowerUp;
  release_ = StatusRelease::kOnPcNumber;
  statusQueue_.clear();
  faults_.clear();
  pending_.clear();
  lastTaken_.reset();
  commandNextPage_ = {};
  waiting_.clear();
}

// bytes may hold part of a request or several requests, whose answers are joined in order. An
// empty result means there is nothing to send, either because no request is complete or because a
// fault silenced the answer.
std::vector<uint8_t> Router291::Receive(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> out;
  for (uint8_t b : bytes) {
    auto request = parser_.Feed(b);
    // Collected after each byte, so that parser errors keep their place among those which Answer
    // adds.
    CollectParserErrors();
    if (!request) continue;
    requests_.Add(*request);
    auto answer = Answer(*request);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

void Router291::AbandonPartialRequest() {
  std::lock_guard lock(mutex_);
  parser_.Abandon("request stopped half-way");
  CollectParserErrors();
}

bool Router291::InRequest() const {
  std::lock_guard lock(mutex_);
  return parser_.InTelegram();
}

void Router291::CollectParserErrors() {
  for (auto& e : parser_.TakeErrors()) errors_.Add(std::move(e));
}

std::vector<uint8_t> Router291::Answer(const Request& request) {
  std::vector<Word> data;
  if (request.function == kWriteWords) {
    Write(request);
  } else if (request.function == kReadWords) {
    const auto& page = memory_.Page(request.page);
    if (request.count == 0x7F) {
      for (std::size_t dw = request.firstDw; dw < page.size(); ++dw) data.push_back(page[dw]);
    } else {
      for (std::size_t i = 0; i < request.count; ++i) {
        data.push_back(memory_.Get(request.page, request.firstDw + i));
      }
    }
  } else if (request.function == kReadPage) {
    data = memory_.Page(request.page);
    MarkRead(request.page);
  }
  StatusWord status;
  status.nextPagePtr = nextPagePtr_;
  status.p1 = p1_;
  status.systemStatus = NextStatus();
  auto answer = BuildAnswer(request.header, status, data);
  ApplyFault(answer);
  if (!answer.empty()) ++answersSent_;
  Deliver();
  return answer;
}

void Router291::Write(const Request& request) {
  const uint16_t page = request.page;
  if (page >= kPageCount) {
    errors_.Add("write to page " + std::to_string(page) + " beyond the memory");
    return;
  }
  // A write to a command page is a command only if it names a next page; otherwise it just stores
  // its words.
  const bool command = IsCommandPage(page) && request.nextPage.has_value();
  bool queued = false;
  if (command) {
    queued = std::find(pending_.begin(), pending_.end(), page) != pending_.end();
    if (queued) {
      errors_.Add("command page " + std::to_string(page) +
                  " overwritten before the router took it");
    }
    // p1_ names the page due when nothing waits. Each held command moves that on by one, so with
    // two pending it is the second page after p1_ in the ring.
    uint16_t due = p1_;
    for (std::size_t i = 0; i < pending_.size(); ++i) due = NextCommandPage(due);
    // The PC may send a page again when its answer did not arrive.
    const bool resent = pending_.empty() && lastTaken_ == page;
    // Errors in turn, next page or overwriting are only recorded, and the write goes ahead all the
    // same.
    if (page != due && !resent) {
      errors_.Add("command page " + std::to_string(page) + " written out of turn, " +
                  std::to_string(due) + " was due");
    }
    if (*request.nextPage != NextCommandPage(page)) {
      errors_.Add("command page " + std::to_string(page) + " names next page " +
                  std::to_string(*request.nextPage));
    }
    commandNextPage_[page] = request.nextPage;
    // Must come before the new words are stored. Otherwise the end of a longer earlier command
    // would remain behind a shorter one.
    memory_.Clear(page);
  }
  for (const WordWrite& w : request.writes) {
    if (!memory_.Set(page, w.dw, w.value)) {
      errors_.Add("write beyond page " + std::to_string(page) + " at DW " + std::to_string(w.dw));
    }
    if (page == 0 && w.dw == kP1Dw) {
      p1_ = w.value[0];
      // The write itself is the release, whatever value it carries.
      if (release_ == StatusRelease::kOnCommandPagePointer) stickyStatus_ = kNormal;
    }
    if (page == 0 && w.dw == kPcNumberDw && release_ == StatusRelease::kOnPcNumber) {
      stickyStatus_ = kNormal;
    }
  }
  if (!command) return;
  if (hold_) {
    // A page already waiting is not queued twice. TakeCommand reads the page only when its turn
    // comes, so it finds the newer words.
    if (!queued) pending_.push_back(page);
  } else {
    TakeCommand(page);
  }
}

void Router291::TakeCommand(uint16_t page) {
  p1_ = uint8_t(NextCommandPage(page));
  // Page 0 DW6 shows the pointer as it moves, not only as the PC last wrote it.
  memory_.Set(0, kP1Dw, Word{p1_, 0, 0, 0});
  lastTaken_ = page;
  CommandRecord record;
  record.page = page;
  record.words = memory_.Page(page);
  record.nextPage = commandNextPage_[page];
  commands_.Add(record);
  if (stations_) {
    StationAnswer answer = stations_(record);
    for (auto& words : answer.pages) PostLocked(std::move(words));
    if (answer.more) waiting_.push_back({{}, std::move(answer.more)});
    Deliver();
  }
}

uint8_t Router291::NextStatus() {
  // Queued statuses go first, one for each answer; the sticky one shows again once they are used
  // up.
  if (!statusQueue_.empty()) {
    const uint8_t status = statusQueue_.front();
    statusQueue_.pop_front();
    return status;
  }
  return stickyStatus_;
}

void Router291::ApplyFault(std::vector<uint8_t>& answer) {
  if (faults_.empty()) return;
  // Copied, because the next line may remove the entry. The front fault serves all its answers
  // before the one behind it starts.
  const Fault fault = faults_.front().first;
  if (--faults_.front().second <= 0) faults_.pop_front();
  switch (fault.kind) {
    case Fault::Kind::kSilence:
      answer.clear();
      break;
    case Fault::Kind::kReplaceByte:
      if (fault.offset < answer.size()) answer[fault.offset] = fault.value;
      break;
    case Fault::Kind::kKeepBytes:
      if (fault.offset < answer.size()) answer.resize(fault.offset);
      break;
    case Fault::Kind::kDropTail:
      // An answer without data has 11 bytes, so an offset of 6 leaves 5, and one of 11 or more
      // leaves nothing, which acts as silence.
      answer.resize(answer.size() > fault.offset ? answer.size() - fault.offset : 0);
      break;
  }
}

void Router291::PostLocked(std::vector<Word> words) {
  if (waiting_.empty() && RingHasRoom()) {
    WriteToRing(std::move(words));
  } else {
    waiting_.push_back({std::move(words), {}});
  }
}

bool Router291::RingHasRoom() const {
  if (nextPagePtr_ == 0) return true;
  // NextPagePtr must not come round to the page read last: the PC could not tell a full ring
  // from an empty one.
  return RingDistance(lastRead_, nextPagePtr_) < kRingPages - 1;
}

void Router291::MarkRead(uint16_t page) {
  if (page < kFirstResponsePage || page > kLastResponsePage || nextPagePtr_ == 0) return;
  // Only a page among the unread ones moves the mark on: reading an old page again frees none.
  const int unread = RingDistance(lastRead_, nextPagePtr_) - 1;
  const int at = RingDistance(lastRead_, page);
  if (at >= 1 && at <= unread) lastRead_ = page;
}

void Router291::Deliver() {
  while (!waiting_.empty() && RingHasRoom()) {
    Waiting& next = waiting_.front();
    if (!next.more) {
      WriteToRing(std::move(next.page));
      waiting_.pop_front();
      continue;
    }
    std::optional<std::vector<Word>> page = next.more();
    if (!page) {
      waiting_.pop_front();
      continue;
    }
    WriteToRing(std::move(*page));
  }
}

void Router291::WriteToRing(std::vector<Word> words) {
  uint16_t page = nextPagePtr_ < kFirstResponsePage ? kFirstResponsePage : nextPagePtr_;
  if (words.empty()) words.resize(1);
  words[0][2] = uint8_t(page);
  words[0][3] = uint8_t(page >> 8);
  memory_.Replace(page, std::move(words));
  nextPagePtr_ = page >= kLastResponsePage ? kFirstResponsePage : uint16_t(page + 1);
}

void Router291::InjectFault(const Fault& fault, int answers) {
  std::lock_guard lock(mutex_);
  faults_.emplace_back(fault, answers);
}

void Router291::SetSystemStatus(uint8_t status, StatusRelease release) {
  std::lock_guard lock(mutex_);
  stickyStatus_ = status;
  release_ = release;
}

void Router291::QueueSystemStatuses(const std::vector<uint8_t>& statuses) {
  std::lock_guard lock(mutex_);
  statusQueue_.insert(statusQueue_.end(), statuses.begin(), statuses.end());
}

void Router291::HoldCommands(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
  if (hold) return;
  // Ending the hold takes the waiting commands at once, in the order in which they were first
  // written.
  while (!pending_.empty()) {
    const uint16_t page = pending_.front();
    pending_.pop_front();
    TakeCommand(page);
  }
}

void Router291::SetStationHandler(StationHandler handler) {
  std::lock_guard lock(mutex_);
  stations_ = std::move(handler);
  std::erase_if(waiting_, [](const Waiting& w) { return bool(w.more); });
  Deliver();
}

bool Router291::PagesWaiting() const {
  std::lock_guard lock(mutex_);
  return !waiting_.empty();
}

void Router291::PostResponsePage(std::vector<Word> words) {
  std::lock_guard lock(mutex_);
  PostLocked(std::move(words));
}

// Replace ignores system pages, so those can be changed only word by word, with SetWord.
void Router291::SetPage(uint16_t page, std::vector<Word> words) {
  std::lock_guard lock(mutex_);
  memory_.Replace(page, std::move(words));
}

void Router291::SetWord(uint16_t page, std::size_t dw, const Word& value) {
  std::lock_guard lock(mutex_);
  memory_.Set(page, dw, value);
  // Keeps the pointer in step with its word. Unlike a write from the PC, this releases no sticky
  // status.
  if (page == 0 && dw == kP1Dw) p1_ = value[0];
}

uint8_t Router291::P1() const {
  std::lock_guard lock(mutex_);
  return p1_;
}

uint16_t Router291::NextPagePtr() const {
  std::lock_guard lock(mutex_);
  return nextPagePtr_;
}

// Returned by value, as a reference would be read after the lock is released.
std::vector<Word> Router291::Page(uint16_t page) const {
  std::lock_guard lock(mutex_);
  return memory_.Page(page);
}

std::vector<CommandRecord> Router291::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_.Items();
}

std::vector<Request> Router291::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_.Items();
}

std::vector<std::string> Router291::ProtocolErrors() const {
  std::lock_guard lock(mutex_);
  return errors_.Items();
}

std::size_t Router291::CommandCount() const {
  std::lock_guard lock(mutex_);
  return commands_.Total();
}

std::size_t Router291::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.Total();
}

std::size_t Router291::ProtocolErrorCount() const {
  std::lock_guard lock(mutex_);
  return errors_.Total();
}

std::size_t Router291::AnswersSent() const {
  std::lock_guard lock(mutex_);
  return answersSent_;
}

}  // namespace sim::router291
