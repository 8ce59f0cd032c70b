// The driver definitions as the runtime hands them to tools: one record of
// 160 bytes per configured slot, read from the data directory.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "host_config.hpp"
#include "qibcore.h"

namespace qibcore {

class ErrChannel;

class VpiDefinitions {
 public:
  QibStatus Load(const ErrChannel& err);
  // slot 0..31; loads the file first when it was never loaded
  QibStatus Fill(uint32_t slot, void* record, const ErrChannel& err);
  void Clear();

 private:
  QibStatus LoadLocked(const ErrChannel& err);

  std::mutex mutex_;
  bool loaded_ = false;
  std::array<std::optional<DriverSlot>, kSlotCount> slots_;
};

}  // namespace qibcore
