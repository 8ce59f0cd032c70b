// The substations behind Numotel 1 and their points, as a small text file describes them:
//
//   # comment
//   station 12                  a substation 0-999 with its remote Numotel
//   kind A                      station kind letter, shown in its address-40 answer; "blank"
//   offline [STATUS]            its Numotel answers, the station does not: "M012-" (or STATUS)
//   unreachable CODE            Numotel 1 cannot reach it: every request gets "E<CODE>012"
//   history-interval 15         sampling interval its history answers name (minutes)
//   point 5 H 0x21 [report E] [threshold N]   a point: address, letter, value
//   program 17 08001700         time program 1-128: two four-digit numbers as one
//   schedule 6 A 5 2000         every 2000 ms point 6's "A" value rises by 5 (bits: xor mask)
//   event eline 52 60000        every 60000 ms an "E52" line waits for the next poll
//   event mline * 30000         every 30000 ms "M012*" (its Numotel's status) waits for it
//
// Point letters are those of the PC's gate addresses: H Y C (digital byte), B (command state
// 0/1), E (reporting mode 0-3), A I e j-w (value -4000..5999), F G V (0-9999), K L (byte), D
// (counter 0-99999999). "report E" sets the reporting mode (0, 1: reports wait for their
// acknowledgement, 2: reports unacknowledged, 3: no reports, the default); "threshold N" is the
// change of an "A" value that makes a report. Numbers take C forms (decimal, 0x hexadecimal).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::numotel {

inline constexpr int kPoints = 56;    // addresses 0-55
inline constexpr int kPrograms = 128;

enum class Reach { kOnLine, kOffLine, kUnreachable };

struct Point {
  uint8_t status = 0;          // digital byte
  bool unacknowledged = false;  // a report of it waits for the PC's acknowledgement
  uint8_t mode = 3;            // reporting mode
  bool commandOn = false;      // command state, read as "A" (on) or "D" (off)
  std::map<char, uint16_t> numbers;  // four-digit registers by their command character
  uint32_t counter = 0;
  uint8_t kByte = 0;
  uint8_t lByte = 0;
  std::vector<std::string> parameters;  // reporting set-up groups after the first, as written
  uint16_t threshold = 0;
  uint16_t reportedAnalog = 4000;
  bool hasAnalog = false;   // its reports carry the analog value
  bool hasCounter = false;  // and the counter
  bool command = false;     // a command point: its reports are of class 1
};

// A line the station's Numotel leaves with Numotel 1 now and then, for the next poll.
struct LineEvent {
  std::string line;
  int64_t periodMs = 1000;
  int64_t elapsedMs = 0;
};

struct Schedule {
  int address = 0;
  char letter = 'A';
  long long step = 0;
  int64_t periodMs = 1000;
  int64_t elapsedMs = 0;
};

// A value a point had from a moment on, for its history.
struct Sample {
  int64_t wallMs = 0;
  uint8_t status = 0;
  uint16_t analog = 4000;
};

struct Station {
  int number = 0;
  char kind = 'A';  // 0: blank
  Reach reach = Reach::kOnLine;
  int errorCode = 23;
  char offlineStatus = '-';
  int historyInterval = 15;
  std::array<Point, kPoints> points{};
  std::array<uint32_t, kPrograms> programs{};
  std::array<bool, kPrograms> programSet{};
  std::vector<Schedule> schedules;
  std::vector<LineEvent> events;
  int64_t clockOffsetMs = 0;  // station clock minus the host's wall clock
  std::array<std::deque<Sample>, kPoints> changes;
};

// The command character that reads a letter's four-digit register; 0 when the letter has none.
char NumberCommand(char letter);
// Value range of a point letter; false when the letter is not one.
bool LetterRange(char letter, long long& low, long long& high);
// Sets / reads a point's value by its letter as the PC sees it (an "A" value 123 travels as
// 4123). False / nullopt for a letter that is not a point letter or a value out of range.
bool SetLetterValue(Point& point, char letter, long long value);
std::optional<long long> LetterValue(const Point& point, char letter);

struct StationFile {
  std::vector<Station> stations;
  std::vector<std::string> errors;  // "line N: why"
};

StationFile ParseStationText(std::string_view text);
// errors holds "cannot read PATH" when the file does not open.
StationFile LoadStationFile(const std::string& path);

}  // namespace sim::numotel
