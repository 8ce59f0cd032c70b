#include "frame/emm_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/files.h"

namespace frame {

namespace {

// A decimal number with leading blanks, as atoi reads it; nothing when the
// field holds no digits.
std::optional<long long> LeadingNumber(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\r' ||
                              field[i] == '\n' || field[i] == '\v' || field[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  if (i >= field.size() || field[i] < '0' || field[i] > '9') return std::nullopt;
  long long value = 0;
  constexpr long long kCap = std::numeric_limits<long long>::max() / 16;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    // Keep saturating: such a number is out of every range anyway.
    if (value < kCap) value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

void Record(MessageCatalogue& catalogue, const platform::FileStamp& stamp) {
  catalogue.RecordFileTime(stamp.modifiedNs, stamp.identity);
}

bool Recorded(const MessageCatalogue& catalogue, const platform::FileStamp& stamp) {
  return catalogue.RecordedFileTime() == stamp.modifiedNs &&
         catalogue.RecordedFileIdentity() == stamp.identity;
}

// The stamp read while the file is held, so that no writer is busy with it.
std::optional<platform::FileStamp> ReadEmmFileStamp(const std::string& path) {
  platform::SharedFile file;
  if (file.Open(path, platform::FileAccess::kRead, platform::FileShare::kDenyWrite) !=
      platform::OpenResult::kOk)
    return std::nullopt;
  auto stamp = platform::FileWriteStamp(path);
  file.Close();
  return stamp;
}

bool RecordTime(const std::string& path, MessageCatalogue& catalogue) {
  auto stamp = ReadEmmFileStamp(path);
  if (!stamp) return false;
  Record(catalogue, *stamp);
  return true;
}

}  // namespace

std::string EmmFileName(const char* pattern, int driverNumber) {
  char name[260];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(name, sizeof name, pattern, driverNumber);
#pragma GCC diagnostic pop
  return name;
}

std::string EmmLine(int id, const char* text, int flag) {
  std::string line = std::to_string(id);
  line += ' ';
  line += kEmmSeparator;
  line += ' ';
  line += text;
  line += ' ';
  line += kEmmSeparator;
  line += ' ';
  line += std::to_string(flag);
  line += "\r\n";
  return line;
}

std::optional<int> ApplyEmmLineId(std::string_view line, MessageCatalogue& catalogue) {
  std::string_view fields[3];
  int count = 0;
  std::size_t start = 0;
  while (count < 3) {
    std::size_t bar = line.find(kEmmSeparator, start);
    fields[count++] = line.substr(start, bar == std::string_view::npos ? bar : bar - start);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  auto id = LeadingNumber(fields[0]);
  if (!id || *id < 0 || *id >= catalogue.Size()) return std::nullopt;
  uint8_t flag = 0;
  if (count == 3) {
    auto value = LeadingNumber(fields[2]);
    if (value) flag = static_cast<uint8_t>(static_cast<unsigned long long>(*value) & 0xFF);
  }
  catalogue.SetFlag(static_cast<int>(*id), flag);
  return static_cast<int>(*id);
}

bool ApplyEmmLine(std::string_view line, MessageCatalogue& catalogue) {
  return ApplyEmmLineId(line, catalogue).has_value();
}

bool WriteWholeEmmFile(const std::string& path, const MessageCatalogue& catalogue) {
  platform::SharedFile file;
  if (file.Open(path, platform::FileAccess::kWrite, platform::FileShare::kDenyWrite) !=
      platform::OpenResult::kOk)
    return false;
  std::string all;
  for (int id = 0; id < catalogue.Size(); ++id)
    all += EmmLine(id, catalogue.Text(id), catalogue.Flag(id));
  bool ok = file.Write(all) && file.Flush();
  file.Close();
  return ok;
}

namespace {

// Reads the flags; with complete, appends the lines of the ids the file lacks (a short file,
// malformed or overlong lines, a file emptied while running) with their current flags and records
// the file's new time while it is still held. False when the file cannot be opened.
bool ReadEmmFlags(const std::string& path, MessageCatalogue& catalogue, bool complete) {
  platform::SharedFile file;
  if (file.Open(path, platform::FileAccess::kReadUpdate, platform::FileShare::kDenyWrite) !=
      platform::OpenResult::kOk)
    return false;
  std::string line;
  std::vector<bool> present(static_cast<std::size_t>(catalogue.Size()), false);
  bool endsWithLineFeed = true;
  while (file.ReadLine(line, kEmmPieceSize)) {
    if (const std::optional<int> id = ApplyEmmLineId(line, catalogue))
      present[static_cast<std::size_t>(*id)] = true;
    endsWithLineFeed = !line.empty() && line.back() == '\n';
  }
  std::string tail;
  for (int id = 0; id < catalogue.Size(); ++id)
    if (!present[static_cast<std::size_t>(id)])
      tail += EmmLine(id, catalogue.Text(id), catalogue.Flag(id));
  catalogue.SetFileIncomplete(!tail.empty() && !complete);
  if (complete && !tail.empty() && file.Seek(0, SEEK_END)) {
    // A last line without its line end would swallow the first appended one.
    if (!endsWithLineFeed) tail.insert(0, "\r\n");
    if (file.Write(tail) && file.Flush()) {
      if (auto stamp = platform::FileWriteStamp(path)) Record(catalogue, *stamp);
    }
  }
  file.Close();
  return true;
}

}  // namespace

bool ReReadEmmFile(const std::string& path, MessageCatalogue& catalogue) {
  return ReadEmmFlags(path, catalogue, false);
}

void LoadEmmFile(const std::string& path, MessageCatalogue& catalogue) {
  if (!ReadEmmFlags(path, catalogue, true)) WriteWholeEmmFile(path, catalogue);
  RecordTime(path, catalogue);
}

std::optional<int64_t> ReadEmmFileTime(const std::string& path) {
  auto stamp = ReadEmmFileStamp(path);
  if (!stamp) return std::nullopt;
  return stamp->modifiedNs;
}

EmmCheck CheckEmmFile(const std::string& path, MessageCatalogue& catalogue) {
  platform::SharedFile file;
  platform::OpenResult opened =
      file.Open(path, platform::FileAccess::kRead, platform::FileShare::kDenyWrite);
  // A writer holds it (the tool applying a change): writing it anew now
  // could overwrite the operator's change, so look again next round.
  if (opened == platform::OpenResult::kShareViolation) return EmmCheck::kUnchanged;
  if (opened != platform::OpenResult::kOk) {
    WriteWholeEmmFile(path, catalogue);
    RecordTime(path, catalogue);
    return EmmCheck::kRewritten;
  }
  auto stamp = platform::FileWriteStamp(path);
  file.Close();
  if (!stamp) return EmmCheck::kTimeFailed;
  if (Recorded(catalogue, *stamp)) {
    if (!catalogue.FileIncomplete()) return EmmCheck::kUnchanged;
    ReadEmmFlags(path, catalogue, true);
    return EmmCheck::kCompleted;
  }
  Record(catalogue, *stamp);
  ReReadEmmFile(path, catalogue);
  return EmmCheck::kReRead;
}

}  // namespace frame
