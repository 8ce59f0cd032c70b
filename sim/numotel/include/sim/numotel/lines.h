// The ASCII lines between the PC and Numotel 1, as the device sees them: requests framed from the
// byte stream ("P" ... "/", and the lone disconnect byte), parsed into their fields, and the
// answer lines it sends back (every line ends with LF CR).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::numotel {

inline constexpr char kDisconnect = 28;  // FS: Numotel 1 drops its modem connection
inline constexpr std::string_view kLineEnd = "\n\r";
inline constexpr std::string_view kEmptyLine = "\n\r";
// Station "???" of a request: Numotel 1 itself, or every substation for a write.
inline constexpr int kAllStations = -1;
// Longest request taken; a longer run of bytes without "/" is dropped.
inline constexpr std::size_t kMaxRequest = 1000;

struct Request {
  std::string text;          // as received, "P" to "/" inclusive
  int station = 0;           // 0-999 or kAllStations
  std::string addressChars;  // the two address characters as sent
  int address = 0;           // 0-79, the raise undone
  bool raised = false;       // first address character raised by 8: a block or a program group
  char command = 0;
  std::vector<std::string> groups;  // the four characters after each " @"

  bool operator==(const Request&) const = default;
};

// Parses one framed request; nullopt with the reason in why when it does not fit the grammar
// P sss aa c { " @" xxxx } "/", sss three digits or "???".
std::optional<Request> ParseRequest(std::string_view text, std::string* why = nullptr);

// Frames the PC's byte stream.
class RequestFramer {
 public:
  struct Item {
    enum class Kind { kRequest, kDisconnect, kNoise };
    Kind kind = Kind::kNoise;
    std::string bytes;  // the request text, or the noise dropped
  };
  // One byte; an item when it completed one.
  std::optional<Item> Feed(uint8_t byte);
  bool InRequest() const { return inRequest_; }
  // The request so far, dropped (the line went quiet half-way); noise when there was any.
  std::optional<Item> Abandon();

 private:
  std::string pending_;
  bool inRequest_ = false;
};

// Nibble letters: "@" to "O", the low four bits carry the value.
inline char NibbleLetter(unsigned value) { return char('@' + (value & 0x0F)); }
// Two letters of a byte, low nibble first.
std::string ByteLetters(uint8_t value);
std::string FourDigits(unsigned value);  // "%04u", the value kept below 10000

// "U" sss aa c " " then each group and a blank, LF CR: 10 + 5 x groups characters.
std::string DataLine(int station, std::string_view addressChars, char command,
                     const std::vector<std::string>& groups);
// "E" code sss LF CR; codes 51 to 53 concern Numotel 1 alone and carry no station.
std::string ErrorLine(int code, int station);
// "M" sss status LF CR, status one of blank * - + " .
std::string StatusLine(int station, char status);

// The error codes and status characters Numotel 1 may send.
bool IsErrorCode(int code);
bool IsStatusCharacter(char c);

}  // namespace sim::numotel
