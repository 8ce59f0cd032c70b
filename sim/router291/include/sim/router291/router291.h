// A router 291 as the PC sees it on its serial line: page memory, page pointers, answers to
// the PC's requests, and faults injected on request. Thread-safe: the server thread feeds it
// while a test injects faults and inspects it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/router291/answer_telegram.h"
#include "sim/router291/bounded_history.h"
#include "sim/router291/page_memory.h"
#include "sim/router291/request_parser.h"

namespace sim::router291 {

struct Router291Config {
  std::string identification = "ROUTER291 SIM   ";  // page 0 DW0-DW3
  std::string routelIdentification;                 // page 1 DW56, DW58-DW60, reversed
  uint16_t pcNumber = 31745;                        // page 0 DW8
  uint8_t p1 = kFirstCommandPage;
  uint16_t nextPagePtr = kFirstResponsePage;
  uint16_t stationCounter = 0;      // page 1 DW57 bytes 2-3
  uint32_t reportBits = 0;          // page 1 DW7
  uint16_t hostReadingCounter = 0;  // page 1 DW5 bytes 0-1
  // Fresh from a power failure: P2 reads 0 until the router writes its first response page,
  // which goes to page 64.
  bool powerFailStart = false;
  // Requests, commands and protocol errors kept for inspection; older ones are dropped.
  std::size_t historyLimit = 1000;
};

// When a sticky system status gives way to normal operation again.
enum class StatusRelease { kNever, kOnCommandPagePointer, kOnPcNumber };

// A fault applied to one answer.
struct Fault {
  enum class Kind { kSilence, kReplaceByte, kKeepBytes, kDropTail };
  Kind kind = Kind::kSilence;
  std::size_t offset = 0;  // kReplaceByte: the byte; kKeepBytes: bytes kept; kDropTail: dropped
  uint8_t value = 0;

  bool operator==(const Fault&) const = default;

  static Fault Silence() { return {Kind::kSilence, 0, 0}; }
  static Fault ReplaceByte(std::size_t offset, uint8_t value) {
    return {Kind::kReplaceByte, offset, value};
  }
  // The system status byte of the answer, for one answer.
  static Fault Status(uint8_t value) { return {Kind::kReplaceByte, 9, value}; }
  static Fault BadStarter(uint8_t value) { return {Kind::kReplaceByte, 0, value}; }
  // index 0-3: function, DW, page lo, page hi of the header copy.
  static Fault GarbledHeader(int index, uint8_t value) {
    return {Kind::kReplaceByte, std::size_t(1 + index), value};
  }
  // Delimiters are numbered from 1: delimiter n stands at offset 5n.
  static Fault BadDelimiter(int n, uint8_t value) {
    return {Kind::kReplaceByte, std::size_t(5 * n), value};
  }
  static Fault MissingGroups(int groups) { return {Kind::kDropTail, std::size_t(5 * groups), 0}; }
  // The last group arrives with only `keep` of its five bytes.
  static Fault ShortLastGroup(int keep) { return {Kind::kDropTail, std::size_t(5 - keep), 0}; }
  static Fault KeepBytes(std::size_t bytes) { return {Kind::kKeepBytes, bytes, 0}; }
};

// A command page as the router took it.
struct CommandRecord {
  uint16_t page = 0;
  std::vector<Word> words;
  std::optional<uint8_t> nextPage;
};

// What the stations send for one command page, in the order the bus delivers it: `pages`, then
// one page per call of `more` until it yields none. A reply of every station comes through `more`,
// so that it costs one page at a time, when the ring has room for it.
struct StationAnswer {
  StationAnswer() = default;
  StationAnswer(std::vector<std::vector<Word>> answerPages) : pages(std::move(answerPages)) {}
  std::vector<std::vector<Word>> pages;
  std::function<std::optional<std::vector<Word>>()> more;
};

// Stations behind the router: answers to a command, one response page each.
using StationHandler = std::function<StationAnswer(const CommandRecord&)>;

class Router291 {
 public:
  explicit Router291(Router291Config config = {});

  // Bytes from the PC; returns the bytes of the answers due.
  std::vector<uint8_t> Receive(std::span<const uint8_t> bytes);
  // A request that stopped half-way is dropped (the server's inter-byte time-out).
  void AbandonPartialRequest();
  bool InRequest() const;

  // The router lost its power and is back at once, the line to the PC untouched: page memory,
  // pointers, command pages, waiting pages and faults are gone, P2 reads 0 and the status is
  // 0x00 'after powerup' until the PC writes its number. The stations stay.
  void Restart();

  void InjectFault(const Fault& fault, int answers = 1);
  void SetSystemStatus(uint8_t status, StatusRelease release = StatusRelease::kNever);
  // One status per answer before the sticky one applies again.
  void QueueSystemStatuses(const std::vector<uint8_t>& statuses);
  // Held command pages stay untaken, P1 stays; releasing takes them all.
  void HoldCommands(bool hold);
  // Called with the router's lock held: it must not call back into the router. Replies still
  // to come from the stations of the handler replaced are dropped.
  void SetStationHandler(StationHandler handler);

  // Writes a response page at NextPagePtr and advances the ring 64..2047. The ring never
  // overwrites a page the PC has not read (a page read page by page, or any before it): while
  // 1982 pages are unread, pages wait in order until the PC reads one.
  void PostResponsePage(std::vector<Word> words);
  // Pages (or replies still to come) waiting for room in the ring.
  bool PagesWaiting() const;
  void SetPage(uint16_t page, std::vector<Word> words);
  void SetWord(uint16_t page, std::size_t dw, const Word& value);

  uint8_t P1() const;
  uint16_t NextPagePtr() const;
  std::vector<Word> Page(uint16_t page) const;
  // The newest entries, oldest first, at most Router291Config::historyLimit of each.
  std::vector<CommandRecord> Commands() const;
  std::vector<Request> Requests() const;
  std::vector<std::string> ProtocolErrors() const;
  // How many there were in all, dropped ones included.
  std::size_t CommandCount() const;
  std::size_t RequestCount() const;
  std::size_t ProtocolErrorCount() const;
  std::size_t AnswersSent() const;

 private:
  void PowerOn(bool afterPowerFail);
  std::vector<uint8_t> Answer(const Request& request);
  void Write(const Request& request);
  void TakeCommand(uint16_t page);
  uint8_t NextStatus();
  void ApplyFault(std::vector<uint8_t>& answer);
  void PostLocked(std::vector<Word> words);
  void WriteToRing(std::vector<Word> words);
  bool RingHasRoom() const;
  void MarkRead(uint16_t page);
  void Deliver();
  void CollectParserErrors();

  mutable std::mutex mutex_;
  Router291Config config_;
  PageMemory memory_;
  RequestParser parser_;
  uint8_t p1_;
  uint16_t nextPagePtr_;
  uint8_t stickyStatus_ = 0x10;
  StatusRelease release_ = StatusRelease::kNever;
  std::deque<uint8_t> statusQueue_;
  std::deque<std::pair<Fault, int>> faults_;
  bool hold_ = false;
  std::deque<uint16_t> pending_;
  std::optional<uint16_t> lastTaken_;
  StationHandler stations_;
  // The next page each command page named when it was last written.
  std::array<std::optional<uint8_t>, kLastCommandPage + 1> commandNextPage_{};
  BoundedHistory<CommandRecord> commands_;
  BoundedHistory<Request> requests_;
  BoundedHistory<std::string> errors_;
  std::size_t answersSent_ = 0;
  // The last response page the PC read; the pages after it up to NextPagePtr are unread.
  uint16_t lastRead_ = kLastResponsePage;
  // Waiting for room in the ring, in bus order: a page, or replies still to come.
  struct Waiting {
    std::vector<Word> page;
    std::function<std::optional<std::vector<Word>>()> more;
  };
  std::deque<Waiting> waiting_;
};

}  // namespace sim::router291
