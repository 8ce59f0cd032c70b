/*
 * Keeps an enable flag per message text and turns an id with arguments into one line for the err
 * channel. ReportMessage passes its arguments to VReport, which drops disabled or unknown ids
 * before formatting. The flags are atomics, so one thread can change them while others report. The
 * recorded file time and identity let a file check tell whether the file has changed.
 */
#include "frame/message_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace frame {

// entries_ is a view, so the table must outlive the catalogue.
MessageCatalogue::MessageCatalogue(std::span<const CatalogueEntry> entries, ErrChannel channel)
    : entries_(entries),
      channel_(channel),
      flags_(std::make_unique<std::atomic<uint8_t>[]>(entries.size())) {
  RestoreLoadFlags();
}

const char* MessageCatalogue::Text(int id) const {
  return Contains(id) ? entries_[static_cast<std::size_t>(id)].text : nullptr;
}

uint8_t MessageCatalogue::Flag(int id) const {
  return Contains(id) ? flags_[static_cast<std::size_t>(id)].load(std::memory_order_relaxed) : 0;
}

void MessageCatalogue::SetFlag(int id, uint8_t flag) {
  if (Contains(id)) flags_[static_cast<std::size_t>(id)].store(flag, std::memory_order_relaxed);
}

void MessageCatalogue::RestoreLoadFlags() {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    flags_[i].store(entries_[i].enabledAtLoad ? 1 : 0, std::memory_order_relaxed);
}

void MessageCatalogue::ReportMessage(int id, int msgClass, ...) {
  std::va_list args;
  va_start(args, msgClass);
  VReport(id, msgClass, args);
  va_end(args);
}

void MessageCatalogue::VReport(int id, int msgClass, std::va_list args) {
  // An id outside the table is a caller's slip; it must not read past it.
  if (!Contains(id)) return;
  if (flags_[static_cast<std::size_t>(id)].load(std::memory_order_relaxed) == 0) return;
  char text[kReportBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(text, sizeof text, entries_[static_cast<std::size_t>(id)].text, args);
#pragma GCC diagnostic pop
  char line[kReportBufferSize];
  int prefix = std::snprintf(line, sizeof line, "<Msg ID = %d> ", id);
  std::size_t used = prefix > 0 ? static_cast<std::size_t>(prefix) : 0;
  // One byte stays free for the closing zero. Id 7 gives a prefix of 13 characters, leaving
  // kReportBufferSize - 14 for the text; anything longer is cut.
  std::size_t room = sizeof line - 1 - used;
  std::size_t length = std::min(std::strlen(text), room);
  std::memcpy(line + used, text, length);
  line[used + length] = '\0';
  if (channel_ != nullptr) channel_(msgClass, line);
}

std::optional<int64_t> MessageCatalogue::RecordedFileTime() const {
  if (!timeKnown_.load(std::memory_order_acquire)) return std::nullopt;
  return fileTime_.load(std::memory_order_relaxed);
}

void MessageCatalogue::RecordFileTime(int64_t time, uint64_t identity) {
  fileTime_.store(time, std::memory_order_relaxed);
  fileIdentity_.store(identity, std::memory_order_relaxed);
  // Stored last with release order: a reader that sees the first recording's true through the
  // acquire load also sees its time and identity.
  timeKnown_.store(true, std::memory_order_release);
}

void MessageCatalogue::ForgetFileTime() { timeKnown_.store(false, std::memory_order_release); }

}  // namespace frame
