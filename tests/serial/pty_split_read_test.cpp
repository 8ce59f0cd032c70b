// A read of the serial library whose bytes come in two parts across read time-outs, over a real
// pseudo-terminal and the termios backend. The peer sends the second part only once the first
// single read has returned, so the library has really met a time-out in between.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/serial_library.h"
#include "pty_pair.h"

namespace {

using namespace std::chrono_literals;
using serial_test::MapDirectory;
using serial_test::PtyPair;

// Passes every call to the opened port and tells what each single read returned.
class ObservedPort : public platform::SerialPort {
 public:
  explicit ObservedPort(platform::SerialPort& inner) : inner_(inner) {}

  bool WaitForReads(std::size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return results_.size() >= count; });
  }
  std::vector<long> Results() {
    std::lock_guard lock(mutex_);
    return results_;
  }

  platform::PortKind Kind() const override { return inner_.Kind(); }
  int Handle() const override { return inner_.Handle(); }
  bool GetReadTimeout(uint32_t& ms) override { return inner_.GetReadTimeout(ms); }
  bool SetReadTimeout(uint32_t ms) override { return inner_.SetReadTimeout(ms); }
  long Read(uint8_t* buffer, std::size_t count) override {
    const long n = inner_.Read(buffer, count);
    {
      std::lock_guard lock(mutex_);
      results_.push_back(n);
    }
    changed_.notify_all();
    return n;
  }
  long Write(const uint8_t* bytes, std::size_t count) override {
    return inner_.Write(bytes, count);
  }
  bool InputQueued(std::size_t& count) override { return inner_.InputQueued(count); }
  bool PurgeInput() override { return inner_.PurgeInput(); }
  bool SetDtr(bool on) override { return inner_.SetDtr(on); }
  bool SetRts(bool on) override { return inner_.SetRts(on); }
  bool GetModemStatus(platform::ModemStatus& status) override {
    return inner_.GetModemStatus(status);
  }
  bool Close() override { return inner_.Close(); }

 private:
  platform::SerialPort& inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<long> results_;
};

struct SplitReadCase {
  const char* what;
  int32_t timeoutHundredths;
  std::string later;  // sent after the first single read returned; empty: nothing more comes
  int code;
  std::size_t received;
  std::string bytes;
  std::vector<long> reads;  // what each single read returned
};

TEST(PtySplitRead, FourBytesThenTheRestAfterAReadTimeOut) {
  const SplitReadCase cases[] = {
      // The time-out leaves the peer time to answer the second read; the first always waits it out.
      {"6 more after the first read", 30, "EFGHIJ", 0, 10, "ABCDEFGHIJ", {4, 6}},
      {"the remaining 6 never come", 5, "", 7, 4, "ABCD", {4, 0}},
  };
  for (const auto& c : cases) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    MapDirectory map;
    map.Write("COM3 = " + pty.SlaveName() + "\n");
    auto opened = frame::OpenPort("COM3", {}, map.Path());
    ASSERT_EQ(opened.code, 0) << c.what;
    ObservedPort port(*opened.port);
    ASSERT_EQ(frame::SetReadTimeout(port, c.timeoutHundredths), 100) << c.what;

    ASSERT_TRUE(pty.Write("ABCD")) << c.what;
    bool firstReadSeen = false;
    std::thread peer([&] {
      firstReadSeen = port.WaitForReads(1, 10s);
      if (firstReadSeen && !c.later.empty()) pty.Write(c.later);
    });
    uint8_t buffer[16] = {};
    std::size_t received = 99;
    const int code = frame::ReadPort(port, buffer, 10, &received);
    peer.join();

    EXPECT_TRUE(firstReadSeen) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(received, c.received) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), c.bytes) << c.what;
    EXPECT_EQ(port.Results(), c.reads) << c.what;
    EXPECT_EQ(frame::ClosePort(port), 0) << c.what;
  }
}

}  // namespace
