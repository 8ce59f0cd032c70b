// One instance of a loaded driver as the host holds it: the block it allocates, the gates it
// defines and has the driver parse, the requests it makes on the instance.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loaded_driver.h"
#include "qibcore_host.hpp"
#include "vpi.h"

namespace drivers_test {

struct HostGate {
  std::string address;
  uint32_t type = 0;
  qibhost::Scale scale{};
};

// An .emm file with every message below count enabled, so that a test sees all the driver says.
inline std::string EveryMessageEnabled(int count) {
  std::string emm;
  for (int id = 0; id < count; ++id) emm += std::to_string(id) + " | x | 1\r\n";
  return emm;
}

// Start parameters for a cold start on port at 19200 baud, 8 bits.
inline StartParams PortParams(const std::string& port, int32_t timeout) {
  StartParams params{};
  EXPECT_LT(port.size(), sizeof params.portName) << port;
  std::snprintf(params.portName, sizeof params.portName, "%s", port.c_str());
  params.usePort = 1;
  params.timeout = timeout;
  params.baud = 19200;
  params.byteSize = 8;
  return params;
}

class HostInstance {
 public:
  HostInstance(const LoadedDriver& driver, uint32_t driverNumber)
      : driver_(driver), driverNumber_(driverNumber) {
    VpiInfo info{};
    driver_.Call(nullptr, VPI_GET_VPI_INFO, driverNumber_, &info);
    block_.reset(std::calloc(1, info.instanceSize));
  }
  // No driver thread may outlive the block.
  ~HostInstance() {
    if (started_) End();
  }
  HostInstance(const HostInstance&) = delete;
  HostInstance& operator=(const HostInstance&) = delete;

  uint32_t DriverNumber() const { return driverNumber_; }
  void* Block() const { return block_.get(); }
  bool Started() const { return started_; }

  int32_t Call(uint32_t code, void* data) const {
    return driver_.Call(block_.get(), code, driverNumber_, data);
  }

  // False, with a failure recorded, when the runtime refuses one.
  bool DefineGates(const std::vector<HostGate>& gates) {
    bool all = true;
    for (const HostGate& g : gates) {
      qibhost::GateSpec spec;
      spec.driverNumber = driverNumber_;
      spec.address = g.address;
      spec.gateType = g.type;
      spec.scale = g.scale;
      const bool defined = qibhost::DefineGate(spec) != 0;
      EXPECT_TRUE(defined) << g.address;
      all = all && defined;
      gates_.push_back(g);
    }
    return all;
  }

  // The host's cold start; from here on the instance is ended, whatever the answer.
  int32_t ColdStart(const StartParams& params) {
    qibhost::DriverCall call(driverNumber_);
    StartParams copy = params;
    started_ = true;
    return Call(VPI_COLD_START, &copy);
  }

  // The driver's parse of one gate, whose words the host records as it does.
  int32_t Parse(const HostGate& gate) {
    const uint32_t id = GateId(gate.address);
    GateParseRecord parse{};
    parse.text = gate.address.c_str();
    parse.gateId = id;
    parse.gateType = gate.type;
    parse.blockLength = 1;
    const int32_t result = Call(VPI_SINGLE_ADDRESS_PARSER, &parse);
    qibhost::RecordAddressWords(id, parse);
    parse.text = nullptr;
    parsed_[gate.address] = parse;
    return result;
  }
  // Every defined gate; false, with a failure recorded, when the driver refuses one.
  bool ParseGates() {
    bool all = true;
    for (const HostGate& g : gates_) {
      const int32_t result = Parse(g);
      EXPECT_EQ(result, 0) << g.address;
      all = all && result == 0;
    }
    return all;
  }

  int32_t End() {
    started_ = false;
    return Call(VPI_END_VPI, nullptr);
  }

  uint32_t GateId(const std::string& address) const {
    return qibhost::FindGate(driverNumber_, address).value_or(0);
  }
  bool Parsed(const std::string& address) const { return parsed_.count(address) != 0; }

  // The record of a request on one parsed gate, its value in buffer; a failure recorded and no
  // text for a gate never parsed.
  GateIoRecord Io(const std::string& address, void* buffer) const {
    GateIoRecord io{};
    const auto found = parsed_.find(address);
    if (found == parsed_.end()) {
      ADD_FAILURE() << address << " is not a parsed gate";
      return io;
    }
    const GateParseRecord& words = found->second;
    io.text = found->first.c_str();
    io.station = words.station;
    io.memoryType = words.memoryType;
    io.address = words.address;
    io.bit = words.bit;
    io.blockLimit = words.blockLimit;
    io.count = 1;
    io.value = buffer;
    return io;
  }
  // A request on one parsed gate; -1 for a gate never parsed.
  int32_t Request(uint32_t code, const std::string& address, void* buffer) const {
    GateIoRecord io = Io(address, buffer);
    if (io.text == nullptr) return -1;
    return Call(code, &io);
  }

 private:
  struct BlockFree {
    void operator()(void* block) const { std::free(block); }
  };

  const LoadedDriver& driver_;
  uint32_t driverNumber_;
  std::unique_ptr<void, BlockFree> block_;
  std::vector<HostGate> gates_;
  std::map<std::string, GateParseRecord> parsed_;
  bool started_ = false;
};

// A test against the real runtime as a host runs it: a fresh gate database, a scratch current
// directory for the driver's files, the err lines collected and shown when the test fails.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qibhost::Reset();
    err.Install();
  }
  // Derived fixtures end their instances and servers in between.
  void TearDown() override { qibhost::Reset(); }

  void ShowErrLinesIfFailed() const {
    if (!HasFailure()) return;
    for (const auto& t : err.Texts()) std::fprintf(stderr, "err: %s\n", t.c_str());
  }

  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(directory.File(name), std::ios::binary) << text;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(directory.File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ScratchDirectory directory;
  ErrLines err;
};

}  // namespace drivers_test
