// Connects the EY3600 link straight to an in-process router simulator: a write is answered at once,
// and a read takes what the router has answered so far, so a silent router times out at once.
#pragma once

#include <algorithm>
#include <deque>
#include <vector>

#include "ey36/link/link_port.h"
#include "sim/router291/router291.h"

namespace ey36_test {

class SimLinkPort : public ey36::LinkPort {
 public:
  explicit SimLinkPort(sim::router291::Router291& router) : router_(router) {}

  std::size_t Write(std::span<const uint8_t> bytes) override {
    writes.emplace_back(bytes.begin(), bytes.end());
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

  void DiscardInput() override {
    pending_.clear();
    ++discards;
  }

  // Bytes that arrive without a request, such as modem chatter.
  void Inject(std::span<const uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }
  std::size_t Pending() const { return pending_.size(); }

  std::vector<std::vector<uint8_t>> writes;
  int discards = 0;

 private:
  sim::router291::Router291& router_;
  std::deque<uint8_t> pending_;
};

}  // namespace ey36_test
