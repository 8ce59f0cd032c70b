// Numotel 1 as the PC sees it on its serial line: it takes the PC's request lines, reaches the
// substations behind it through their remote Numotels, answers with data, error and status
// lines, keeps the substations' spontaneous reports until the PC polls for them and waits for
// their acknowledgement, and drops its modem connection on the disconnect byte. Faults shape
// the answers on request. Thread-safe: the serving thread feeds it while the operator and the
// schedules change the stations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/numotel/bounded_history.h"
#include "sim/numotel/lines.h"
#include "sim/numotel/station.h"

namespace sim::numotel {

struct Numotel1Config {
  // A modem connection nobody used for this long is dropped (platform clock); 0 keeps it.
  int64_t hangupMs = 0;
  // Dialling a remote Numotel delays the answer that opens a connection by this much.
  int64_t dialMs = 0;
  // Requests, answers, connections and protocol errors kept for inspection.
  std::size_t historyLimit = 1000;
  // Reports and lines waiting for a poll; the oldest is dropped beyond this.
  std::size_t queueLimit = 1000;
  // Deliveries of a report without an acknowledgement before it is given up.
  int deliveriesWithoutAck = 3;
  // After a report that wants no acknowledgement, the rest of the answer waits this long (real
  // time) for the PC, which may switch the point's reporting off first; 0 sends it at once.
  int64_t turnaroundMs = 200;
  // After an error line that answered a poll, the rest of the poll waits this long (real time):
  // a PC that asks again in the meantime gets the error line again, one that only waits gets
  // the rest.
  int64_t errorTurnaroundMs = 1500;
};

// Bytes for the line, after a pause (a delay fault).
struct Output {
  int64_t delayMs = 0;
  std::string bytes;
  bool operator==(const Output&) const = default;
};

struct Fault {
  enum class Kind {
    kSilence,  // the request is lost: no answer, no effect
    kBadEnd,   // the line ends LF LF instead of LF CR
    kShort,    // the line lacks its last character before the line end
    kReplace,  // the request is not carried out; this line is the answer
    kInPlace,  // a queued report goes first, in place of the answer
    kDelay,    // the answer comes after ms
  };
  Kind kind = Kind::kSilence;
  int count = 1;  // requests (lines for kBadEnd and kShort)
  std::string line;
  int64_t ms = 0;
  bool operator==(const Fault&) const = default;
};

struct ConnectionRecord {
  int station = 0;
  int64_t startMs = 0;  // platform clock
  int64_t endMs = -1;   // -1 while it is up
  std::string end;      // "disconnect byte", "idle", "redial", "unreachable"
};

class Numotel1 {
 public:
  explicit Numotel1(std::vector<Station> stations = {}, Numotel1Config config = {});

  // One byte from the PC; the answers due when it completed a request or a disconnect.
  std::vector<Output> Feed(uint8_t byte);
  // All bytes, answers concatenated (delays ignored): for tests and direct links.
  std::string Receive(std::string_view bytes);
  // A request that stopped half-way is dropped (the line's inter-character time-out).
  void AbandonPartialRequest();
  bool InRequest() const;
  // The rest of an answer held after a report, once its turnaround has passed.
  std::vector<Output> TakeDue();
  // Real milliseconds until TakeDue has something; nullopt when nothing is held.
  std::optional<int64_t> DueInMs() const;

  // Called, under the simulator's lock, with "RX" and each request or disconnect, and "TX" and
  // each line sent; it must not call back.
  using Trace = std::function<void(const char* direction, const std::string& bytes)>;
  void SetTrace(Trace trace);

  void InjectFault(const Fault& fault);
  void ClearFaults();
  // While set, every poll of Numotel 1 ("P???005/") gets this line as its whole answer, ahead
  // of the faults, and the queued reports wait: a PC whose polls must not clear its error state.
  void HoldPolls(std::optional<std::string> line);
  // An error or status line for the next poll, as a remote Numotel's call would leave it.
  void QueueLine(const std::string& line);
  // An incoming call that left no characters: "E53" for the next poll, and the caller that
  // "P???40H/" names afterwards.
  void QueueSilentCall(int station);

  // Operator and schedule changes; a change that the point reports queues its report.
  bool SetValue(int station, int address, char letter, long long value, std::string* why);
  std::optional<long long> Value(int station, int address, char letter) const;
  // Queues a report of the point now, whatever its mode.
  bool Report(int station, int address, std::string* why);
  // The station stops answering (its Numotel answers "M" with its status character), is
  // unreachable (Numotel 1 answers with the error code), or answers again: "M" sss "+" is queued.
  bool SetReach(int station, Reach reach, int errorCode, std::string* why);
  // Runs the value schedules on.
  void Advance(int64_t ms);

  std::optional<Point> PointOf(int station, int address) const;
  std::optional<uint32_t> Program(int station, int program) const;
  // Station clock as local broken-down time fields.
  std::optional<int64_t> StationClockMs(int station) const;
  std::optional<int> Connected() const;
  std::vector<ConnectionRecord> Connections() const;
  std::vector<std::string> Requests() const;  // as received, disconnects as "<FS>"
  std::vector<std::string> Answers() const;   // every line sent
  std::vector<std::string> ProtocolErrors() const;
  std::size_t RequestCount() const;
  std::size_t ProtocolErrorCount() const;
  std::size_t QueuedEvents() const;
  int Disconnects() const;

 private:
  enum class Next { kAnswer, kPoll, kTimedPoll };
  struct Event {
    bool report = false;
    int station = 0;
    int address = 0;
    std::string line;
    int deliveries = 0;
  };
  struct Awaiting {
    int station = 0;
    int address = 0;
    Next next = Next::kAnswer;
    std::string answer;
    int64_t dueMs = -1;  // steady clock; -1 waits for the acknowledgement
  };

  std::vector<Output> Handle(const Request& request);
  std::vector<Output> Finish(std::vector<std::string> lines, int64_t delay);
  std::vector<std::string> Dispatch(const Request& request);
  std::vector<std::string> NumotelCommand(const Request& request);
  void HoldPollAfterError(const Request& request);
  std::vector<std::string> StationAnswer(Station& station, const Request& request);
  std::vector<std::string> Write(Station& station, const Request& request);
  std::string Read(Station& station, const Request& request);
  std::string BlockAnswer(Station& station, const Request& request);
  std::string ProgramAnswer(Station& station, const Request& request, int group, int first);
  std::string HistoryPage(Station& station, const Request& request);
  std::string HistoryStationLine(Station& station);
  std::string ClockLine(Station& station, const Request& request);
  bool WriteClock(Station& station, const Request& request);
  std::optional<std::string> FirstGroup(const Station& station, int address, char command) const;
  std::string StatusGroup(const Station& station, int address) const;
  std::string ReportLine(const Station& station, int address) const;

  std::vector<std::string> Deliver(std::size_t index, Next next, std::string answer);
  std::vector<std::string> Continue(Next next, std::string answer);
  std::vector<std::string> NextPollLines();
  std::vector<std::string> NextTimedLines();
  std::optional<std::size_t> FindReport(std::optional<int> station) const;

  void QueueReport(int station, int address);
  void QueueEvent(Event event);
  void Changed(Station& station, int address);
  bool SetValueLocked(Station& station, int address, char letter, long long value);
  void Connect(int station);
  void Hangup(const std::string& why);
  void CheckIdle();
  void Error(std::string text);
  int64_t StationNowMs(const Station& station) const;
  Station* Find(int station);
  const Station* Find(int station) const;

  mutable std::mutex mutex_;
  Numotel1Config config_;
  std::map<int, Station> stations_;
  RequestFramer framer_;
  std::deque<Fault> faults_;
  std::deque<Event> queue_;
  std::optional<Awaiting> awaiting_;
  std::optional<int> connected_;
  int64_t lastUseMs_ = 0;
  int64_t dialDelayMs_ = 0;  // for the answer being built
  std::optional<int> caller_;
  // An error line, queued or ordered, goes again to the PC's repeats of the same request, as
  // its retries expect: the request, the line, how often it went.
  struct Repeat {
    std::string request;
    std::string line;
    int times = 0;
  };
  std::optional<Repeat> repeat_;
  std::optional<std::string> deliveredLine_;
  std::optional<std::string> pollHold_;
  std::map<int, int64_t> historyAnchorMs_;       // station clock at the start of a history read
  std::map<std::pair<int, int>, int> historyPage_;  // (station, MFA) -> page
  BoundedHistory<std::string> requests_;
  BoundedHistory<std::string> answers_;
  BoundedHistory<std::string> errors_;
  BoundedHistory<ConnectionRecord> connections_;
  int disconnects_ = 0;
  Trace trace_;
};

}  // namespace sim::numotel
