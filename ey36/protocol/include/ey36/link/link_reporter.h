// Reports link messages with the driver number in front, as every text begins "VPIS36%02d:".
#pragma once

#include "frame/reporter.h"

namespace ey36 {

inline constexpr int kLinkMessageClass = frame::kClassInfo;

class LinkReporter {
 public:
  LinkReporter(frame::Reporter* reporter, int driverNumber)
      : reporter_(reporter), driverNumber_(driverNumber) {}

  template <typename... Args>
  void operator()(int id, Args... args) const {
    if (reporter_ != nullptr) reporter_->Report(id, kLinkMessageClass, driverNumber_, args...);
  }

 private:
  frame::Reporter* reporter_;
  int driverNumber_;
};

}  // namespace ey36
