// The err channel: one diagnostic line with its class, to stderr or to the
// host's sink.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "qibcore_host.hpp"

namespace qibcore {

class ErrChannel {
 public:
  void Emit(int32_t msgClass, std::string_view text) const;
  void SetSink(qibhost::ErrSink sink);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const qibhost::ErrSink> sink_;
};

}  // namespace qibcore
