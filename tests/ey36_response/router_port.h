// The link straight to an in-process router simulator: a write is answered at once and a read
// takes what the router answered so far, so a silent router times out at once.
#pragma once

#include <algorithm>
#include <deque>

#include "ey36/link/link_port.h"
#include "sim/router291/router291.h"

namespace ey36_response_test {

class RouterPort : public ey36::LinkPort {
 public:
  explicit RouterPort(sim::router291::Router291& router) : router_(router) {}
  std::size_t Write(std::span<const uint8_t> bytes) override {
    const auto answer = router_.Receive(bytes);
    pending_.insert(pending_.end(), answer.begin(), answer.end());
    return bytes.size();
  }
  std::size_t Read(std::span<uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), pending_.size());
    std::copy_n(pending_.begin(), n, buffer.begin());
    pending_.erase(pending_.begin(), pending_.begin() + long(n));
    return n;
  }
  void DiscardInput() override { pending_.clear(); }

 private:
  sim::router291::Router291& router_;
  std::deque<uint8_t> pending_;
};

}  // namespace ey36_response_test
