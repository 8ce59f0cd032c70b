// The message-enable (.emm) file of a driver number: one line per message,
// "<id> | <text> | <flag>" with CR LF, written by the driver when missing,
// completed when short and re-read when its time changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/message_catalogue.h"

namespace frame {

inline constexpr char kEmmSeparator = '|';
// A reader takes a line in pieces of at most this many characters.
inline constexpr std::size_t kEmmPieceSize = 599;

// The bare file name with the driver number filled in, e.g. "vpiS36%02d.emm".
std::string EmmFileName(const char* pattern, int driverNumber);

// One line as the driver writes it, CR LF included.
std::string EmmLine(int id, const char* text, int flag);

// Applies one piece read from the file to the catalogue's flags. Returns
// true when it changed (or confirmed) the flag of a valid id.
bool ApplyEmmLine(std::string_view line, MessageCatalogue& catalogue);

// The file operations; path is resolved without letter case.
bool WriteWholeEmmFile(const std::string& path, const MessageCatalogue& catalogue);
// Reads the flags and notes whether ids lack their lines; false when it cannot be opened.
bool ReReadEmmFile(const std::string& path, MessageCatalogue& catalogue);
// Reads or creates the file, appends the lines of the ids it lacks and records its time.
void LoadEmmFile(const std::string& path, MessageCatalogue& catalogue);
// Last-write time of the file, read while it is open for reading.
std::optional<int64_t> ReadEmmFileTime(const std::string& path);

// One look of the watcher at the file.
enum class EmmCheck {
  kUnchanged,
  kReRead,      // its time changed in either direction; flags read again
  kRewritten,   // it could not be opened and was written anew
  kCompleted,   // it lacked lines and had not changed for a round: they were appended
  kTimeFailed,  // its time could not be read; the watcher ends
};
EmmCheck CheckEmmFile(const std::string& path, MessageCatalogue& catalogue);

}  // namespace frame
