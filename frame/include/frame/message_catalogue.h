// The numbered messages of one driver library: texts, enable flags and the
// report path to the host's error channel. One catalogue per loaded library,
// shared by all its driver numbers.
#pragma once

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "frame/reporter.h"

namespace frame {

struct CatalogueEntry {
  const char* text;
  bool enabledAtLoad;
};

// A row MSG(id, name, enabled, text) of a driver's catalogue table.
struct CatalogueRow {
  int id;
  bool enabled;
  const char* text;
};

// The entries of a catalogue table, indexed by message id: rows must run 0, 1, 2, ... without
// gaps, or the table does not build.
template <std::size_t N>
consteval std::array<CatalogueEntry, N> CatalogueTable(const CatalogueRow (&rows)[N]) {
  std::array<CatalogueEntry, N> entries{};
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].id != static_cast<int>(i))
      throw "catalogue rows must run 0, 1, 2, ... without gaps";
    entries[i] = {rows[i].text, rows[i].enabled};
  }
  return entries;
}

// The format text of a message id, nullptr outside the entries.
inline const char* EntryText(std::span<const CatalogueEntry> entries, int id) {
  return id >= 0 && static_cast<std::size_t>(id) < entries.size() ? entries[id].text : nullptr;
}

// Receives one finished diagnostic line; the host's err has this shape.
using ErrChannel = int32_t (*)(int32_t msgClass, const char* text);

inline constexpr int kReportBufferSize = 1024;

class MessageCatalogue final : public Reporter {
 public:
  MessageCatalogue(std::span<const CatalogueEntry> entries, ErrChannel channel);

  int Size() const { return static_cast<int>(entries_.size()); }
  bool Contains(int id) const { return id >= 0 && id < Size(); }
  // nullptr for an id outside the catalogue.
  const char* Text(int id) const;
  uint8_t Flag(int id) const;
  void SetFlag(int id, uint8_t flag);
  void RestoreLoadFlags();

  // Formats and hands the message to the channel unless it is disabled.
  void ReportMessage(int id, int msgClass, ...);
  void VReport(int id, int msgClass, std::va_list args) override;

  // The last-write time of the .emm file as the library last saw it, with
  // which file it was (a saved copy renamed over it is another); shared by
  // all driver numbers like the flags.
  std::optional<int64_t> RecordedFileTime() const;
  uint64_t RecordedFileIdentity() const { return fileIdentity_.load(std::memory_order_relaxed); }
  void RecordFileTime(int64_t time, uint64_t identity = 0);
  void ForgetFileTime();
  // The file as last read lacked lines of some ids; the watcher completes it once its time has
  // stood still for a round, so that a writer still busy with it is never appended to.
  bool FileIncomplete() const { return fileIncomplete_.load(); }
  void SetFileIncomplete(bool incomplete) { fileIncomplete_.store(incomplete); }

 private:
  std::span<const CatalogueEntry> entries_;
  ErrChannel channel_;
  std::unique_ptr<std::atomic<uint8_t>[]> flags_;
  std::atomic<bool> timeKnown_{false};
  std::atomic<int64_t> fileTime_{0};
  std::atomic<uint64_t> fileIdentity_{0};
  std::atomic<bool> fileIncomplete_{false};
};

}  // namespace frame
