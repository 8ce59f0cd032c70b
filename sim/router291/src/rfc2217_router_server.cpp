#include "sim/router291/rfc2217_router_server.h"

#include <algorithm>
#include <chrono>

namespace sim::router291 {
namespace {

constexpr std::chrono::milliseconds kReadSlice{50};
constexpr std::size_t kReadChunk = 512;
constexpr std::size_t kPaceChunk = 8;

}  // namespace

Rfc2217RouterServer::Rfc2217RouterServer(Router291& router, Rfc2217RouterOptions options)
    : router_(router), options_(options) {}

Rfc2217RouterServer::~Rfc2217RouterServer() { Stop(); }

bool Rfc2217RouterServer::Start(uint16_t port) {
  if (thread_.joinable()) return true;
  if (!server_.Start(port)) return false;
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void Rfc2217RouterServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  server_.Stop();
}

bool Rfc2217RouterServer::Stopping() {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool Rfc2217RouterServer::WritePaced(const std::vector<uint8_t>& bytes) {
  using Clock = std::chrono::steady_clock;
  if (options_.baud <= 0) return server_.Write(bytes.data(), bytes.size());
  const auto start = Clock::now();
  for (std::size_t sent = 0; sent < bytes.size();) {
    const auto due = start + std::chrono::microseconds(int64_t(sent) * 10'000'000 / options_.baud);
    {
      std::unique_lock lock(mutex_);
      if (wake_.wait_until(lock, due, [this] { return stop_; })) return false;
    }
    const std::size_t chunk = std::min(kPaceChunk, bytes.size() - sent);
    if (!server_.Write(bytes.data() + sent, chunk)) return false;
    sent += chunk;
  }
  return true;
}

void Rfc2217RouterServer::Run() {
  using Clock = std::chrono::steady_clock;
  auto lastByte = Clock::now();
  while (!Stopping()) {
    // The read waits a slice at most, so that a stop is seen soon.
    const auto bytes = server_.Read(kReadChunk, kReadSlice);
    if (bytes.empty()) {
      if (router_.InRequest() &&
          Clock::now() - lastByte > std::chrono::milliseconds(options_.interByteTimeoutMs)) {
        router_.AbandonPartialRequest();
      }
      continue;
    }
    lastByte = Clock::now();
    const auto answer = router_.Receive(bytes);
    if (!answer.empty()) WritePaced(answer);
  }
}

}  // namespace sim::router291
