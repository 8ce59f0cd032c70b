// A router-configured instance's response side against the real runtime: island 1, gates
// defined in the runtime and parsed into the model, a station status file in a scratch
// directory, recorded messages and recorded commands.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ey36/driver_profile.h"
#include "ey36/gate_parse.h"
#include "ey36/message_catalogue_data.h"
#include "ey36/qib_host_gates.h"
#include "ey36/registry/station_registry.h"
#include "ey36/response/response_env.h"
#include "ey36/station_float.h"
#include "hex_text.h"
#include "qibcore_host.hpp"
#include "recording_reporter.h"
#include "scratch_directory.h"

namespace ey36_response_test {

using Group = std::array<uint8_t, 4>;

// The bytes of a page answer: starter, header copy of the page read, status word, then the page
// data words, each behind its delimiter, and the final delimiter.
inline std::vector<uint8_t> AnswerBytes(const std::vector<Group>& pageWords,
                                        uint16_t nextPagePtr = 0x41, uint16_t page = 64,
                                        uint8_t p1 = 2) {
  // The starter and the page number, low byte first, stand without a delimiter. Counting begins
  // with the status word, which gets 1.
  std::vector<uint8_t> bytes{0x00, 0xF7, 0x00, uint8_t(page), uint8_t(page >> 8)};
  uint8_t count = 1;
  const auto group = [&](const Group& g) {
    bytes.push_back(count);
    // The counter keeps six bits, so 0 follows 0x3F. The two upper bits stay free to mark the
    // final delimiter.
    count = uint8_t((count + 1) & 0x3F);
    bytes.insert(bytes.end(), g.begin(), g.end());
  };
  group({uint8_t(nextPagePtr), uint8_t(nextPagePtr >> 8), p1, 0x10});
  for (const Group& g : pageWords) group(g);
  // The final delimiter carries the next count: a status word alone ends in C2, a status word with
  // eight page words in CA.
  bytes.push_back(uint8_t(0xC0 | count));
  return bytes;
}

// The page data words of an answer page (DW i is group i + 2).
struct PageSpec {
  uint8_t category = 0;
  uint8_t attention = 0x10;
  // Matches the request that the evaluation tests record on page 5. A test that sends real
  // commands has to set the page its command used.
  uint8_t commandPage = 5;
  uint8_t historyMark = 0;
  uint8_t dw = 0;
  uint8_t mfa = 0;
  uint16_t station = 12;
  uint8_t eprom = 0x11;
  uint8_t code = 32;
  uint8_t indexSoft = 0x9A;
  uint8_t type = 0;
  // Equals the fixture's kPc, so a default page is addressed to this PC.
  uint16_t target = 0x7C01;
  uint16_t page = 64;
  std::vector<Group> items;

  std::vector<Group> Words() const {
    // Seven header words, zeroed first. Words 1 and 3 get no content below and stay zero, and the
    // items follow from index 7, which is group 9 of the answer.
    std::vector<Group> w(7, Group{});
    w[0] = {category, 0, uint8_t(page), uint8_t(page >> 8)};
    w[2] = {attention, commandPage, historyMark, 0};
    // Station, page and target go in low byte first: station 0x800C becomes 0C 80.
    w[4] = {dw, mfa, uint8_t(station), uint8_t(station >> 8)};
    w[5] = {eprom, code, indexSoft, type};
    w[6] = {0, 0, uint8_t(target), uint8_t(target >> 8)};
    w.insert(w.end(), items.begin(), items.end());
    return w;
  }
  // The next page pointer stays at 0x41 whatever the page. A test that needs another pointer or p1
  // passes Words() to AnswerBytes itself.
  std::vector<uint8_t> Bytes() const { return AnswerBytes(Words(), 0x41, page); }
};

inline Group Float(double v) { return ey36::EncodeStationFloat(v); }

using testing_support::Hex;

struct Disable {
  uint16_t station;
  uint8_t mfa;
  uint8_t selector;
  bool operator==(const Disable&) const = default;
};

// Stands in for the sending side: calls are counted or their arguments kept in order of arrival,
// and the results come from switches a test can flip. Nothing goes out on a link, so a test sees
// what the response side asked for and not its effect.
class RecordingActions final : public ey36::ResponseActions {
 public:
  ~RecordingActions() override {
    // A started service thread's info belongs to this object from then on. No thread runs here to
    // release it, so it is deleted with the recorder.
    for (auto* info : threads) delete info;
  }
  bool WritePcDateTimeToStations() override {
    ++dateTimeWrites;
    return dateTimeOk;
  }
  bool SendWriteDW10(const ey36::RequestRecord& record) override {
    dw10.push_back(record);
    return true;
  }
  bool SendReadRequest(const ey36::RequestRecord& record) override {
    reads.push_back(record);
    return true;
  }
  bool SendSemaphoreRequest(const ey36::RequestRecord& record, uint16_t* page) override {
    // The page is written through the pointer without a check, so callers must pass a valid one.
    semaphores.push_back(record);
    *page = semaphorePage;
    return true;
  }
  void DisableSpontanResponse(uint16_t station, uint8_t mfa, uint8_t selector) override {
    disables.push_back({station, mfa, selector});
  }
  bool StartServiceAddrThread(ey36::ServiceAddrThread_INFO* info) override {
    // A refused start keeps no pointer, so the info stays with the caller and is not deleted here.
    if (!serviceStarts) return false;
    threads.push_back(info);
    return true;
  }
  bool StartWaitForSemaphoreTelegramThread() override {
    ++waitThreads;
    return waitThreadStarts;
  }
  void Err(int32_t msgClass, const char* text) override {
    errs.push_back(std::to_string(msgClass) + " " + text);
  }

  int dateTimeWrites = 0;
  bool dateTimeOk = true;
  std::vector<ey36::RequestRecord> dw10;
  std::vector<ey36::RequestRecord> reads;
  std::vector<ey36::RequestRecord> semaphores;
  uint16_t semaphorePage = 7;
  std::vector<Disable> disables;
  bool serviceStarts = true;
  std::vector<ey36::ServiceAddrThread_INFO*> threads;
  int waitThreads = 0;
  bool waitThreadStarts = true;
  std::vector<std::string> errs;
};

// The construction order is fixed by what each part needs: the island before gates are parsed, the
// client before the host environment takes its id, the status file before the registry takes its
// pointer, and the registry before the response environment refers to it.
class ResponseFixture : public testing::Test {
 protected:
  static constexpr int kDriver = 5;
  static constexpr uint16_t kPc = 0x7C01;

  ResponseFixture() {
    // The runtime is reset before and after a test, so gates and values do not carry over to the
    // next one.
    qibhost::Reset();
    model.CreateIsland(1);
    EXPECT_EQ(QibMkClient("SAUTER_No_05", 1, 0, &client), 0);
    // Every update of the file happens at 5 March 2026, 09:07.
    statusFile = std::make_unique<frame::StationStatusFile>(ey36::kDriverProfile.stationFile,
                                                            kDriver, dir.Path(), [] {
                                                              std::tm t{};
                                                              t.tm_mday = 5;
                                                              // Months count from 0 and years from 1900, so 2 is
                                                              // March and 126 is 2026.
                                                              t.tm_mon = 2;
                                                              t.tm_year = 126;
                                                              t.tm_hour = 9;
                                                              t.tm_min = 7;
                                                              return std::optional<std::tm>(t);
                                                            });
    registry = std::make_unique<ey36::RegistryEnv>(
        ey36::RegistryEnv{model, ey36::HostEnv{reporter, ey36::QibHostGates(), kDriver, client},
                          ey36::QibStationHostCalls(), alarm, statusFile.get(), alive});
    env = std::make_unique<ey36::ResponseEnv>(
        ey36::ResponseEnv{*registry, state, actions, kPc, false, false, nullptr, nullptr, {}, 0});
    // Set by name once the list above has built the object. Both targets are members declared
    // before env and therefore outlive it.
    env->serviceThreads = &serviceThreads;
    env->historyPeriod = &historyPeriod;
  }
  ~ResponseFixture() override {
    QibRmClient(client);
    qibhost::Reset();
  }

  // Defines the gate in the runtime and parses it, as the host does at start-up.
  uint32_t Gate(const std::string& address, uint32_t gateType = 3) {
    qibhost::GateSpec gate;
    gate.driverNumber = kDriver;
    gate.address = address;
    gate.gateType = gateType;
    const uint32_t id = qibhost::DefineGate(gate);
    // Id 0 means that the runtime refused the gate. The expectation does not stop the test, so the
    // failure is reported and parsing still goes ahead.
    EXPECT_NE(id, 0u) << address;
    GateParseRecord r{};
    // Points into the caller's string and is valid just for the duration of this call.
    r.text = address.c_str();
    r.gateId = id;
    r.gateType = gateType;
    r.blockLength = 1;
    ey36::ParseEnv parse{{reporter, ey36::QibHostGates(), kDriver, client}, false, {}};
    EXPECT_EQ(ey36::SingleAddressParser(model, r, parse), 0) << address;
    return id;
  }
  // A gate the driver never parsed: only the runtime knows it.
  uint32_t HostGate(const std::string& address, uint32_t gateType) {
    qibhost::GateSpec gate;
    gate.driverNumber = kDriver;
    gate.address = address;
    gate.gateType = gateType;
    return qibhost::DefineGate(gate);
  }
  std::optional<double> Value(uint32_t id) const { return qibhost::Value(id); }
  std::optional<double> Value(const std::string& address) const {
    const auto id = qibhost::FindGate(kDriver, address);
    // An unknown address gives no value instead of an error, so a missing gate shows up as a
    // failed comparison.
    return id ? qibhost::Value(*id) : std::nullopt;
  }
  std::optional<std::string> Text(const std::string& address) const {
    const auto id = qibhost::FindGate(kDriver, address);
    return id ? qibhost::Text(*id) : std::nullopt;
  }
  // The result is dereferenced unchecked, so the model must know the station on island 1.
  ey36::StationRecord& Station(int station) { return *model.Station(1, station); }
  std::string StatusFileText() const {
    // Binary mode keeps the line ends as written. A file that cannot be opened yields an empty
    // string.
    std::ifstream in(statusFile->Path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<int> Ids() const { return reporter.Ids(); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : reporter.Messages()) texts.push_back(m.text);
    return texts;
  }
  // Ids without the value trace of every store.
  std::vector<int> IdsWithoutStores() const {
    std::vector<int> ids;
    for (int id : reporter.Ids())
      if (id != 650) ids.push_back(id);
    return ids;
  }
  // The index is the command page and is not checked. An answer finds its request through this
  // number.
  ey36::RequestRecord& Request(int page) { return state.requests[page]; }

  // Members are destroyed in reverse order, so env and registry go before the model, reporter,
  // state and actions they refer to. Keep new members that they refer to above them.
  ey36::Ey36Model model;
  testing_support::RecordingReporter reporter{ey36::MessageText};
  QibClientId client = 0;
  frame::AlarmWord alarm;
  ey36::AliveCheckState alive;
  testing_support::ScratchDirectory dir;
  std::unique_ptr<frame::StationStatusFile> statusFile;
  std::unique_ptr<ey36::RegistryEnv> registry;
  ey36::ResponseState state;
  // The instance's period; the response side ends history readings at its start.
  ey36::HistoryPeriod historyPeriod;
  RecordingActions actions;
  std::atomic<int> serviceThreads{0};
  std::unique_ptr<ey36::ResponseEnv> env;
};

}  // namespace ey36_response_test
