// Page answers as a coupler may deliver them, whatever their bytes, through the evaluation and
// every storing operation, with the messages formatted by the driver's own texts.
//
// Input: byte 0 the data type of the requests (index into a table of kinds), byte 1 flags
// (1 Routel mode, 2 read-modify-write pending, 4 alive check waiting for its semaphore,
// 8 first history telegram), then the answer from its starter byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ey36/commands/command_builders.h"
#include "ey36/memory_type.h"
#include "ey36/message_catalogue_data.h"
#include "ey36/response/response_evaluation.h"
#include "ey36/response/response_routing.h"
#include "ey36/response/station_data_store.h"

namespace {

using namespace ey36;

class FormattingReporter : public frame::Reporter {
 public:
  // An id without a text traps at once. The formatted line is thrown away, since only the act of
  // formatting matters.
  void VReport(int id, int, std::va_list args) override {
    const char* text = MessageText(id);
    if (!text) __builtin_trap();
    char line[frame::kReportBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The size bound cuts long messages, but their arguments are still read in full.
    std::vsnprintf(line, sizeof line, text, args);
#pragma GCC diagnostic pop
  }
};

// Answers for the host without keeping state. Most calls succeed, and a few fail on chosen
// arguments so that the error branches run too.
class AcceptingHost : public HostGates, public StationHostCalls {
 public:
  QibStatus GetGateIdByAddressStr(QibClientId, uint32_t, const char* address,
                                  uint32_t* gateId) const override {
    *gateId = uint32_t(std::char_traits<char>::length(address));
    // The id is the address length, so addresses of equal length share one. It is written even
    // when an address starting with "!3" is reported as not found.
    return address[0] == '!' && address[1] == '3' ? QIB_ERR_NOT_FOUND : QIB_OK;
  }
  QibStatus Cook(QibClientId, uint32_t, uint32_t raw, double* value) const override {
    *value = double(raw);
    return QIB_OK;
  }
  QibStatus PutGateVal(QibClientId, uint32_t, int32_t, double, int64_t) const override {
    return QIB_OK;
  }
  QibStatus PutGateStr(QibClientId, uint32_t, int32_t, const char* text) const override {
    // A text of 72 characters is accepted, one of 73 refused.
    return std::char_traits<char>::length(text) > 72 ? QIB_ERR_BAD_ARGUMENT : QIB_OK;
  }
  QibStatus SetPlcCommStatus(QibClientId, uint32_t, int32_t, int32_t, int32_t) const override {
    return QIB_OK;
  }
  // The value follows the parity of the gate id, so even ids read 0 and odd ids read 1.
  QibStatus GetGateVal(QibClientId, int32_t, uint32_t gateId, double* value) const override {
    *value = double(gateId % 2);
    return QIB_OK;
  }
  QibStatus SetGateFlag(QibClientId, uint32_t, int32_t, int32_t) const override { return QIB_OK; }
};

// Reports success for nearly all follow-up commands without sending anything, so evaluation
// continues past them with no line or thread involved.
class NoCommands : public ResponseActions {
 public:
  bool WritePcDateTimeToStations() override { return true; }
  bool SendWriteDW10(const RequestRecord&) override { return true; }
  bool SendReadRequest(const RequestRecord&) override { return true; }
  bool SendSemaphoreRequest(const RequestRecord&, uint16_t* page) override {
    *page = 9;
    return true;
  }
  void DisableSpontanResponse(uint16_t, uint8_t, uint8_t) override {}
  bool StartServiceAddrThread(ServiceAddrThread_INFO* info) override {
    // This call takes ownership of info; as no thread starts that could free it, the record is
    // deleted here.
    delete info;
    return true;
  }
  // The refusal here leads callers into their branch for a wait that did not start.
  bool StartWaitForSemaphoreTelegramThread() override { return false; }
  void Err(int32_t, const char*) override {}
};

// Indexed modulo its 26 entries, so byte 26 selects kMemAi again. Reordering or inserting entries
// changes what a stored input means.
constexpr int kKinds[] = {kMemAi,          kMemAiN,
                          kMemAo,          kMemAoN,
                          kMemBi,          kMemBiN,
                          kMemBn,          kMemDo,
                          kMemDoN,         kMemCi,
                          kMemHr,          kMemTo,
                          kMemCiv,         kMemCfb,
                          kMemCfbN,        kMemDa,
                          kMemDaN,         kMemNda,
                          kMemNdaN,        kMemDataWord,
                          kMemStationType, kStringTagDataType,
                          kMemAiHistory,   kMemBiHistory,
                          kMemCivHistory,  kMemNone};
// The station numbers in these texts, 5 and 12, are those the entry function creates in the model.
constexpr const char* kGates[] = {
    "001:12_10_AI",   "001:12_11_AO",    "001:12_11_DA", "001:12_11_NDA:N", "001:12_12_BI",
    "001:12_12_BI_3", "001:12_12_BN_26", "001:12_13_DO", "001:12_14_CI",    "001:12_15_CFB",
    "001:12_16_7",    "001:$ST12",       "001:$ST5",     "001:5_10_AI:N"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static FormattingReporter reporter;
  static AcceptingHost host;
  // The same byte also sets the semaphore and read-modify-write pages below: 30 gives index 4,
  // kMemBi, and page 30.
  const int kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
  const uint8_t flags = data[1];
  // Empty when the input is just the two control bytes, so every operation must cope with an
  // answer of no bytes.
  const std::span<const uint8_t> answer(data + 2, size - 2);

  Ey36Model model;
  IslandRecord* island = model.CreateIsland(1);
  for (int station : {5, 12}) {
    StationRecord* s = island->CreateStation(station);
    // typeA cycles through all kinds, while typeB repeats every three entries: 3 gives kMemHr, 4
    // kMemTo and 5 kMemNone.
    for (int m = 0; m < kMfaCount; ++m) {
      s->mfas[m].typeA = uint8_t(kKinds[m % (sizeof kKinds / sizeof kKinds[0])]);
      s->mfas[m].typeB = uint8_t(m % 3 == 0 ? kMemHr : m % 3 == 1 ? kMemTo : kMemNone);
    }
  }
  // Ids count up from 1, so the 14 gates get 1 to 14.
  uint32_t id = 1;
  for (const char* gate : kGates) model.tagTable.Register(id++, gate);

  frame::AlarmWord alarm;
  AliveCheckState alive;
  // The alive check is always under way with everything asked; only the wait for the semaphore
  // depends on the input.
  alive.active.store(true);
  alive.askAllSent.store(true);
  alive.waitingForSemaphore.store(flags & 4);
  alive.semaphorePage.store(data[0] & 63);
  RegistryEnv registry{model, HostEnv{reporter, host, 7, 1}, host, alarm, nullptr, alive};
  ResponseState state;
  // Every page holds a request, so an answer finds one whichever page it names. Even pages belong
  // to station 5, odd ones to 12.
  for (std::size_t page = 0; page < state.requests.size(); ++page) {
    RequestRecord& r = state.requests[page];
    r.station = page % 2 ? 12 : 5;
    // The cast wraps above 255: page 37 would give 259, stored as 3.
    r.mfa = uint8_t(page * 7);
    r.itemCount = uint16_t(page * 11);
    r.dataType = uint16_t(kind);
    for (std::size_t i = 0; i < kMaxCollectEntries; ++i) {
      r.itemMfas[i] = uint8_t(i * 13 + page);
      // Kinds shift by one per page, so item 0 has kMemAi on page 0 and kMemAiN on page 1, mixing
      // kinds within one request.
      r.itemDataTypes[i] = uint16_t(kKinds[(i + page) % (sizeof kKinds / sizeof kKinds[0])]);
    }
  }
  state.readModifyWrite = {bool(flags & 2), uint16_t(data[0] & 63), 1.5f};
  state.history.firstTelegram = flags & 8;
  NoCommands actions;
  std::atomic<int> threads{0};
  ResponseEnv env{registry, state,   actions,  0x7C01, bool(flags & 1),
                  false,    nullptr, &threads, {},     0};

  // Evaluation runs first, and the stores after it share its env, so they work on whatever state
  // it left behind.
  const uint16_t result = ProcessResponsePage(env, answer);
  (void)result;
  // Every store over the same bytes, whatever the evaluation made of them.
  StoreReadResponseData(env, answer);
  StoreReadResponseDataPerMfa(env, answer);
  float value = 0;
  StoreWriteVerifyData(env, answer, &value);
  StoreMultiRandomData(env, answer);
  bool last = false;
  StoreHistoryData(env, answer, &last, true);
  StoreUnsolicitedData(env, answer);
  return 0;
}
