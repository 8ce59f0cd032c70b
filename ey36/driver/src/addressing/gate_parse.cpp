// The parse handlers around the address grammar: the host's say, ThreadsSwitch and TAG_INFO.
#include "ey36/gate_parse.h"

#include <string>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "frame/reporter.h"
#include "platform/sync.h"

namespace ey36 {
namespace {

// Asks the host for the gate of the text when the record has no gate id. True when parsing goes
// on: only when the host knows the text under gate id 0.
bool HostAllowsParse(const GateParseRecord& record, const ParseEnv& env, const std::string& text) {
  if (record.gateId != 0) return true;
  uint32_t gateId = 0;
  const HostStatus rc =
      env.host.GetGateIdByAddressStr(env.clientId, uint32_t(env.driverNumber), text.c_str(), &gateId);
  return rc == 0 && gateId == 0;
}

int Parse(Ey36Model& model, GateParseRecord& record, const ParseEnv& env,
          platform::Event* threadsSwitch, bool blockMode) {
  const AddressParse first = ParseGateAddress(model, record, env, blockMode);
  if (!first.stationGate) return first.result;
  const std::string text = AddressText(record);
  if (!HostAllowsParse(record, env, text)) return kParseAccepted;
  if (threadsSwitch && !threadsSwitch->Wait(kThreadsSwitchWaitMs)) {
    env.reporter.Report(msg::kSingleAddressParseWaitForSingleObjectFailed, frame::kClassInfo,
                        env.driverNumber);
    return kParseRefused;
  }
  int result = ParseStationGate(model, record, env, blockMode);
  if (result == kParseAccepted &&
      model.tagTable.Register(record.gateId, text) == TagRegistration::kFull) {
    env.reporter.Report(msg::kAllocateMemoryForTagDbaseFailedToAllocateMemoryForTag,
                        frame::kClassInfo, env.driverNumber);
    result = kParseRefused;
  }
  if (threadsSwitch) threadsSwitch->Set();
  return result;
}

}  // namespace

int SingleAddressParser(Ey36Model& model, GateParseRecord& record, const ParseEnv& env,
                        platform::Event* threadsSwitch) {
  return Parse(model, record, env, threadsSwitch, false);
}

int BlockAddressParser(Ey36Model& model, GateParseRecord& record, const ParseEnv& env,
                       platform::Event* threadsSwitch) {
  // Special gates write no memory type: a kind left over from the host must not pass as a block.
  record.memoryType = kMemNone;
  if (Parse(model, record, env, threadsSwitch, true) != kParseAccepted) return kParseRefused;
  return CheckBlockGate(record, env);
}

}  // namespace ey36
