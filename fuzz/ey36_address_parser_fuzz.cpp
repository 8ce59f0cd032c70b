// Address texts as the host's configuration may hold them, through both parsers and the look-ups
// that use what parsing built.
//
// Input: byte 0 flags (1 Routel configuration, 2 block parse, 4 initialised, 8 incoming calls
// only, 16 no gate id), byte 1 gate type (low 3 bits) and block length (high 5 bits × 9), then the
// address text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ey36/gate_parse.h"
#include "ey36/mfa_types.h"
#include "ey36/split_fields.h"
#include "ey36/station_tag_store.h"
#include "frame/reporter.h"
#include "qibcore.h"

namespace {

class NullReporter : public frame::Reporter {
 public:
  void VReport(int, int, std::va_list) override {}
};

// Knows every address of odd length, under its length as gate id, but fails the look-up of one
// whose length is an odd multiple of 5 and refuses texts longer than 72 characters.
class OddHost : public ey36::HostGates {
 public:
  QibStatus GetGateIdByAddressStr(QibClientId, uint32_t, const char* address,
                                  uint32_t* gateId) const override {
    const std::size_t n = std::char_traits<char>::length(address);
    if (n % 2 == 0) return QIB_ERR_NOT_FOUND;
    if (n % 5 == 0) return QIB_ERR_BAD_ARGUMENT;
    *gateId = uint32_t(n % 3 == 0 ? 0 : n);
    return QIB_OK;
  }
  QibStatus Cook(QibClientId, uint32_t, uint32_t raw, double* value) const override {
    *value = double(raw);
    return QIB_OK;
  }
  QibStatus PutGateVal(QibClientId, uint32_t, int32_t, double, int64_t) const override {
    return QIB_OK;
  }
  QibStatus PutGateStr(QibClientId, uint32_t, int32_t, const char* text) const override {
    return std::char_traits<char>::length(text) > 72 ? QIB_ERR_BAD_ARGUMENT : QIB_OK;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  static NullReporter reporter;
  static OddHost host;
  ey36::Ey36Model model;
  model.routelConfiguration = flags & 1;
  model.incomingCallsOnly = flags & 8;
  model.CreateIsland(1);
  model.routelDefined.set(3);
  model.CreateIsland(3);

  ey36::ParseEnv env{{reporter, host, 7, 1}, bool(flags & 4), {}};
  env.enableSpontan = [](const ey36::SpontanEnableRequest&) {};

  GateParseRecord record{};
  record.text = text.c_str();
  record.gateId = (flags & 16) ? 0 : 42;
  record.gateType = data[1] & 7;
  record.blockLength = uint32_t(data[1] >> 3) * 9;
  const int result = (flags & 2) ? ey36::BlockAddressParser(model, record, env)
                                 : ey36::SingleAddressParser(model, record, env);
  // Parse the same text again: the second registration takes the update paths.
  GateParseRecord again = record;
  again.gateId = 43;
  ey36::SingleAddressParser(model, again, env);

  if (result == 0 && record.station >= 0 && record.station <= 0xFFFF) {
    ey36::StationTagKey key;
    key.island = 1;
    key.typeCode = uint16_t(record.memoryType);
    key.station = uint16_t(record.station);
    key.mfa = uint16_t(record.address & 0xFFFF);
    key.bit = uint16_t(record.bit & 0xFFFF);
    const ey36::HostEnv hostEnv{reporter, host, 7, 1};
    ey36::StoreTagValue(model, hostEnv, key, 0x12345678u, 0);
  }
  // The text also as a string gate's address and as the text stored in it.
  ey36::StoreStrInStringTag(ey36::HostEnv{reporter, host, 7, 1}, text.c_str(), text.c_str());
  uint32_t gateId = 0;
  ey36::FindGateIdByAddress(model, text, &gateId);
  int dataType = 0;
  ey36::GetMemTypeFromTypeStr(reporter, 7, text, &dataType);
  std::vector<std::string> fields;
  ey36::SplitFields(text, &fields, '_');
  return 0;
}
