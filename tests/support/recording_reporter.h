// A reporter that records every report: id, class and the text formatted
// with the format the test supplies for the id (or none).
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "frame/reporter.h"

namespace testing_support {

struct ReportedMessage {
  int id;
  int msgClass;
  std::string text;
};

class RecordingReporter : public frame::Reporter {
 public:
  using FormatOf = std::function<const char*(int id)>;

  RecordingReporter() = default;
  explicit RecordingReporter(FormatOf formatOf) : formatOf_(std::move(formatOf)) {}

  // Formatting works on the caller's arguments and a local buffer, so only the append needs the
  // lock. Text beyond 1023 characters is cut. Without a format function, or when it returns null
  // for the id, the report is still recorded, with empty text.
  void VReport(int id, int msgClass, std::va_list args) override {
    std::string text;
    if (formatOf_) {
      if (const char* fmt = formatOf_(id)) {
        char buffer[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::vsnprintf(buffer, sizeof buffer, fmt, args);
#pragma GCC diagnostic pop
        text = buffer;
      }
    }
    std::lock_guard lock(mutex_);
    messages_.push_back({id, msgClass, std::move(text)});
  }

  // Hands out a copy, so a test can walk the reports after the lock is released while other
  // threads still add to the list.
  std::vector<ReportedMessage> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

  std::vector<int> Ids() const {
    std::lock_guard lock(mutex_);
    std::vector<int> ids;
    for (const auto& m : messages_) ids.push_back(m.id);
    return ids;
  }

  bool Has(int id) const {
    std::lock_guard lock(mutex_);
    for (const auto& m : messages_)
      if (m.id == id) return true;
    return false;
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
  }

 private:
  FormatOf formatOf_;
  // Mutable so that the const readers can lock it. It guards messages_ only; formatOf_ is set at
  // construction and not changed afterwards.
  mutable std::mutex mutex_;
  std::vector<ReportedMessage> messages_;
};

}  // namespace testing_support
