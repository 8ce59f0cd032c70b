// Registering a large gate installation and finding gate ids by address text: the indexed
// TAG_INFO table against a plain array walked from entry 0, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "ey36/gate_parse.h"
#include "ey36/station_tag_store.h"
#include "frame/reporter.h"
#include "qibcore.h"

namespace {

constexpr int kGates = 50000;

class NullReporter : public frame::Reporter {
 public:
  // Drops every message, so no output cost gets into the timings.
  void VReport(int, int, std::va_list) override {}
};

class NoHost : public ey36::HostGates {
 public:
  // Every address look-up fails and leaves the caller's id unwritten; the put calls below accept a
  // value and store nothing.
  QibStatus GetGateIdByAddressStr(QibClientId, uint32_t, const char*, uint32_t*) const override {
    return QIB_ERR_NOT_FOUND;
  }
  QibStatus Cook(QibClientId, uint32_t, uint32_t, double*) const override { return QIB_OK; }
  QibStatus PutGateVal(QibClientId, uint32_t, int32_t, double, int64_t) const override {
    return QIB_OK;
  }
  QibStatus PutGateStr(QibClientId, uint32_t, int32_t, const char*) const override {
    return QIB_OK;
  }
};

// 50 000 distinct analog gates: 200 stations × 250 MFAs.
const std::vector<std::string>& Addresses() {
  // Built once, at the first call, and shared by all benchmarks here. Index 0 gives "001:1_0_AI",
  // 250 gives "001:2_0_AI" and 49 999 gives "001:200_249_AI".
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    t.reserve(kGates);
    for (int i = 0; i < kGates; ++i)
      t.push_back("001:" + std::to_string(1 + i / 250) + "_" + std::to_string(i % 250) + "_AI");
    return t;
  }();
  return texts;
}

// The table as a plain array: a registration and a look-up walk it from entry 0.
class LinearTagTable {
 public:
  // The first entry that matches either the id or the text decides: a known id takes the new text,
  // a known text takes the new id. A new pair is appended only after a walk over all entries, so
  // 50 000 distinct gates cost 50 000 x 49 999 / 2, about 1.25 billion, entry visits.
  void Register(uint32_t gateId, const std::string& text) {
    for (auto& e : entries_) {
      if (e.gateId == gateId) {
        e.address = text;
        return;
      }
      if (e.address == text) {
        e.gateId = gateId;
        return;
      }
    }
    entries_.push_back({gateId, text});
  }
  // A miss still writes the output, setting it to kGateIdNone, so the caller never keeps an old
  // id.
  int Find(const std::string& text, uint32_t* gateId) const {
    for (const auto& e : entries_) {
      if (e.address == text) {
        *gateId = e.gateId;
        return 0;
      }
    }
    *gateId = ey36::kGateIdNone;
    return ey36::kTagNotFound;
  }

 private:
  std::vector<ey36::TAG_INFO> entries_;
};

void BM_ParseAndRegister(benchmark::State& state) {
  NullReporter reporter;
  NoHost host;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass needs a fresh model, since registering into a filled table would measure updates
    // instead of inserts. Building and destroying it happen with the timer paused.
    auto model = std::make_unique<ey36::Ey36Model>();
    model->CreateIsland(1);
    ey36::ParseEnv env{{reporter, host, 1, 1}, false, {}};
    state.ResumeTiming();
    uint32_t gateId = 1;
    for (const auto& text : Addresses()) {
      GateParseRecord r{};
      r.text = text.c_str();
      r.gateId = gateId++;
      r.gateType = 3;
      // The result is not checked; DoNotOptimize only keeps the compiler from dropping it.
      benchmark::DoNotOptimize(ey36::SingleAddressParser(*model, r, env));
    }
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kGates);
}
BENCHMARK(BM_ParseAndRegister)->Unit(benchmark::kMillisecond);

void BM_RegisterIndexed(benchmark::State& state) {
  for (auto _ : state) {
    // Registers without parsing the address. Unlike the parse benchmark, creating and destroying
    // the table is timed here.
    ey36::TagInfoTable table;
    uint32_t gateId = 1;
    for (const auto& text : Addresses()) table.Register(gateId++, text);
    benchmark::DoNotOptimize(table.Count());
  }
  state.SetItemsProcessed(state.iterations() * kGates);
}
BENCHMARK(BM_RegisterIndexed)->Unit(benchmark::kMillisecond);

void BM_RegisterLinear(benchmark::State& state) {
  for (auto _ : state) {
    LinearTagTable table;
    uint32_t gateId = 1;
    for (const auto& text : Addresses()) table.Register(gateId++, text);
    // Makes the compiler treat the table's writes as observed, so the registrations cannot be
    // optimised away.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kGates);
}
// Held to one pass because the work grows with the square of the number of gates.
BENCHMARK(BM_RegisterLinear)->Unit(benchmark::kMillisecond)->Iterations(1);

// One look-up of the last registered gate, the worst case of the walk.
void BM_FindGateIdByAddressIndexed(benchmark::State& state) {
  ey36::Ey36Model model;
  uint32_t gateId = 1;
  // Filling the table lies outside the loop and is not timed.
  for (const auto& text : Addresses()) model.tagTable.Register(gateId++, text);
  const std::string& last = Addresses().back();
  for (auto _ : state) {
    uint32_t id = 0;
    benchmark::DoNotOptimize(ey36::FindGateIdByAddress(model, last, &id));
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_FindGateIdByAddressIndexed);

void BM_FindGateIdByAddressLinear(benchmark::State& state) {
  LinearTagTable table;
  uint32_t gateId = 1;
  for (const auto& text : Addresses()) table.Register(gateId++, text);
  // The last text sits in the last entry, so each look-up compares all 50 000 addresses.
  const std::string& last = Addresses().back();
  for (auto _ : state) {
    uint32_t id = 0;
    benchmark::DoNotOptimize(table.Find(last, &id));
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_FindGateIdByAddressLinear);

}  // namespace
