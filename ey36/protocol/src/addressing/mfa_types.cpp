/*
 * Sorts gate type codes into analog, counter and binary, turns type text into codes, and keeps the
 * types and update mode of an MFA in its station's entry. RegisterMfaTypes takes one gate per
 * call: it updates typeA, typeB or the bit mask, then settles whether the MFA is spontaneous or
 * polled only. The host is asked for plain BI and BN gates, because one of those keeps the MFA
 * spontaneous even when the gate in hand is a :N one. The enableSpontan callback is used only once
 * the driver is initialised.
 */
#include "ey36/mfa_types.h"

#include <cstdio>
#include <string>

#include "ey36/memory_type.h"
#include "ey36/message_ids.h"
#include "frame/reporter.h"

namespace ey36 {
namespace {

enum class KindClass { kNone, kAnalog, kCounter, kBinary };

bool OneOf(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

// DA and NDA count as analog here but as binary in ClassOfSecondSlot, so the same code can land in
// a different field depending on which argument carries it.
KindClass ClassOfFirstSlot(int code) {
  if (OneOf(code, {kMemAi, kMemAiN, kMemAo, kMemAoN, kMemDa, kMemDaN, kMemCfb, kMemCfbN, kMemNda,
                   kMemNdaN}))
    return KindClass::kAnalog;
  if (OneOf(code, {kMemBi, kMemBiN, kMemBn, kMemBnN, kMemDo, kMemDoN})) return KindClass::kBinary;
  if (OneOf(code, {kMemCi, kMemCiN, kMemHr, kMemHrN, kMemTo, kMemToN, kMemCiv, kMemCivN}))
    return KindClass::kCounter;
  return KindClass::kNone;
}

KindClass ClassOfSecondSlot(int code) {
  if (OneOf(code, {kMemAi, kMemAiN, kMemAo, kMemAoN, kMemCfb, kMemCfbN})) return KindClass::kAnalog;
  if (OneOf(code, {kMemBi, kMemBiN, kMemBn, kMemBnN, kMemDo, kMemDoN, kMemDa, kMemDaN, kMemNda,
                   kMemNdaN}))
    return KindClass::kBinary;
  if (OneOf(code, {kMemCi, kMemCiN, kMemHr, kMemHrN, kMemTo, kMemToN, kMemCiv, kMemCivN}))
    return KindClass::kCounter;
  return KindClass::kNone;
}

// Does the host define a gate of the MFA's whole binary word or of one of its bits, of this kind?
bool HostHasBinaryGate(const ParseEnv& env, int island, int station, int mfa, const char* kind) {
  // Neighbours in this order share a mask bit in RegisterMfaTypes: 1 and 24 both stand for 0x01, 8
  // and 31 both for 0x80.
  static constexpr int kBitOrder[] = {1, 24, 2, 25, 3, 26, 4, 27, 5, 28, 6, 29, 7, 30, 8, 31};
  char base[64];
  // Island 5, station 12, MFA 7 and kind BI give "005:12_7_BI"; the loop below then tries
  // "005:12_7_BI_1", "005:12_7_BI_24" and so on. No name carries :N, so polled-only gates are not
  // found this way.
  std::snprintf(base, sizeof base, "%03d:%d_%d_%s", island, station, mfa, kind);
  uint32_t gateId = 0;
  const auto exists = [&](const char* address) {
    return env.host.GetGateIdByAddressStr(env.clientId, uint32_t(env.driverNumber), address,
                                          &gateId) == 0;
  };
  if (exists(base)) return true;
  for (int bit : kBitOrder) {
    char name[80];
    std::snprintf(name, sizeof name, "%s_%d", base, bit);
    if (exists(name)) return true;
  }
  return false;
}

bool HasSpontaneousBinaryGates(const ParseEnv& env, int island, int station, int mfa) {
  return HostHasBinaryGate(env, island, station, mfa, "BI") ||
         HostHasBinaryGate(env, island, station, mfa, "BN");
}

// A plain BI or BN gate decides at once. For other kinds the host's gates decide, BI before BN,
// and with neither the result is BI:N, even for a BN:N gate.
int GetMfaBinaryType(const ParseEnv& env, int kind, int island, int station, int mfa) {
  if (kind == kMemBi || kind == kMemBn) return kind;
  if (HostHasBinaryGate(env, island, station, mfa, "BI")) return kMemBi;
  if (HostHasBinaryGate(env, island, station, mfa, "BN")) return kMemBn;
  return kMemBiN;
}

}  // namespace

// Places typeA first, then typeB, and refuses two types of one class. DA with DA passes, as analog
// and then binary; AI with AO fails because both are analog, and typeA then stays in the output. A
// typeB without a class is ignored and counts as success.
bool GetDataTypes(frame::Reporter& reporter, int driverNumber, int typeA, int typeB,
                  DataTypeClasses* out) {
  *out = {kMemNone, kMemNone, kMemNone};
  const auto slotOf = [out](KindClass k) -> int* {
    switch (k) {
      case KindClass::kAnalog:
        return &out->analog;
      case KindClass::kCounter:
        return &out->counter;
      case KindClass::kBinary:
        return &out->binary;
      default:
        return nullptr;
    }
  };
  if (int* first = slotOf(ClassOfFirstSlot(typeA))) *first = typeA;
  const KindClass second = ClassOfSecondSlot(typeB);
  int* slot = slotOf(second);
  if (!slot) return true;
  // All fields were reset above, so a filled one can only hold typeA.
  if (*slot != kMemNone) {
    const int msg = second == KindClass::kAnalog ? msg::kGetDataTypesFailed2AnalogTypesAndDefined
                    : second == KindClass::kCounter
                        ? msg::kGetDataTypesFailed2CounterTypesAndDefined
                        : msg::kGetDataTypesFailed2BinaryTypesAndDefined;
    reporter.Report(msg, frame::kClassInfo, driverNumber, typeA, typeB);
    return false;
  }
  *slot = typeB;
  return true;
}

int GetMemTypeFromTypeStr(frame::Reporter& reporter, int driverNumber, std::string_view type,
                          int* dataType) {
  static constexpr struct {
    const char* text;
    int code;
    int dataType;
  } kTypes[] = {
      {"AI", kMemAi, 3}, {"AI:N", kMemAiN, 3}, {"BI", kMemBi, 2},    {"BI:N", kMemBiN, 2},
      {"BN", kMemBn, 2}, {"BN:N", kMemBnN, 2}, {"DO", kMemDo, 2},    {"DO:N", kMemDoN, 2},
      {"CI", kMemCi, 6}, {"CI:N", kMemCiN, 6}, {"HR", kMemHr, 6},    {"HR:N", kMemHrN, 6},
      {"TO", kMemTo, 6}, {"TO:N", kMemToN, 6}, {"CIV", kMemCiv, 10}, {"CIV:N", kMemCivN, 10},
      {"AO", kMemAo, 3}, {"AO:N", kMemAoN, 3}, {"NDA", kMemNda, 2},  {"NDA:N", kMemNdaN, 2},
      {"DA", kMemDa, 5}, {"DA:N", kMemDaN, 5}, {"CFB", kMemCfb, 3},  {"CFB:N", kMemCfbN, 3},
  };
  for (const auto& t : kTypes) {
    if (type == t.text) {
      *dataType = t.dataType;
      return t.code;
    }
  }
  // Texts that match no row exactly are searched for BI or BN anywhere, so "BI_24" still yields BI
  // and "BI_24:N" yields BI:N. BI is tried first and wins if both occur.
  const bool polledOnly = type.find(":N") != std::string_view::npos;
  if (type.find("BI") != std::string_view::npos) {
    *dataType = 2;
    return polledOnly ? kMemBiN : kMemBi;
  }
  if (type.find("BN") != std::string_view::npos) {
    *dataType = 2;
    return polledOnly ? kMemBnN : kMemBn;
  }
  // The copy supplies the terminating zero that c_str() needs and a string_view need not have, and
  // caps the reported text at 255 characters.
  const std::string shown(type.substr(0, 255));
  reporter.Report(msg::kGetMemTypeFromTypeStrErrorInvalidTagType, frame::kClassInfo, driverNumber,
                  shown.c_str());
  *dataType = 0;
  return 0;
}

bool RegisterMfaTypes(Ey36Model& model, const GateParseRecord& record, std::string_view text,
                      int island, const ParseEnv& env, bool stationQueued) {
  StationRecord* stationRecord = model.Station(island, record.station);
  // An unknown station or an address outside 0 to kMfaCount - 1 registers nothing and still
  // returns true, so the result does not tell whether an entry was changed.
  if (!stationRecord || record.address < 0 || record.address >= kMfaCount) return true;
  const int station = record.station;
  const int mfa = record.address;
  const int kind = record.memoryType;
  MfaEntry& entry = stationRecord->mfas[std::size_t(mfa)];
  // An MFA without gates so far: after initialisation nothing else would switch it on, unless its
  // station has just been queued.
  const bool newMfa = entry.typeA == 0 && entry.typeB == 0 && entry.spontaneous == 0 &&
                      entry.polledOnly == 0 && entry.nBitMask == 0 && !stationQueued;
  // The entry is captured by reference, so the types sent are those at the time of the call; call
  // this only after typeA and typeB have been updated.
  const auto enable = [&] {
    if (env.initialised && env.enableSpontan)
      env.enableSpontan({island, station, mfa, entry.typeA, entry.typeB});
  };
  entry.mfa = uint8_t(mfa);
  const bool polledOnlyText = text.find(":N") != std::string_view::npos;

  // A bit gate is one with a bit number; a whole-word gate keeps bit 255 whatever its gate type.
  if (record.bit != 255) {
    // Bits 24 to 31 fold onto 1 to 8: bit 26 becomes 3 and its mask 0x04, the same as for bit 3.
    const int b = record.bit > 8 ? record.bit - 23 : record.bit;
    const auto mask = uint8_t(1u << (b - 1));
    entry.typeA = uint8_t(GetMfaBinaryType(env, kind, island, station, mfa));
    if (!polledOnlyText) {
      if (entry.spontaneous == 0) {
        entry.spontaneous = 1;
        entry.polledOnly = 0;
      }
      // A set bit in nBitMask marks a polled-only bit, so a plain gate clears it. The copy follows
      // only after initialisation and only if some bit was set before.
      const bool hadMask = entry.nBitMask != 0;
      entry.nBitMask &= uint8_t(~mask);
      if (hadMask && env.initialised) entry.nBitMaskCopy = entry.nBitMask;
      if (newMfa) enable();
    } else {
      entry.nBitMask |= mask;
      // One polled-only bit must not silence the others: the MFA turns polled only just when the
      // host has no plain BI or BN gate for it. Otherwise both flags stay as they were.
      if (!HasSpontaneousBinaryGates(env, island, station, mfa)) {
        entry.spontaneous = 0;
        entry.polledOnly = 1;
      }
    }
    return true;
  }

  // Kept from before the update so that a change from a :N type to its plain type can be seen at
  // the end.
  const int oldA = entry.typeA;
  const int oldB = entry.typeB;
  // HR, TO, DA and NDA go to typeB and the other listed kinds to typeA, so an MFA can hold one of
  // each, such as AI with HR. An unlisted kind leaves both slots alone.
  if (OneOf(kind, {kMemAi, kMemAiN, kMemDo, kMemDoN, kMemCi, kMemCiN, kMemAo, kMemAoN, kMemCiv,
                   kMemCivN, kMemCfb, kMemCfbN}))
    entry.typeA = uint8_t(kind);
  else if (OneOf(kind, {kMemBi, kMemBiN, kMemBn, kMemBnN}))
    entry.typeA = uint8_t(GetMfaBinaryType(env, kind, island, station, mfa));
  else if (OneOf(kind, {kMemHr, kMemHrN, kMemTo, kMemToN, kMemDa, kMemDaN, kMemNda, kMemNdaN}))
    entry.typeB = uint8_t(kind);

  int binaryGates = -1;  // asked of the host only when a slot needs it
  // An empty slot counts as polled only so that it cannot hold the MFA spontaneous. BI:N and BN:N
  // count so only if the host has no plain binary gate; the answer is kept for the second slot.
  const auto slotPolledOnly = [&](int slot) {
    if (slot == 0) return true;
    if (!IsPolledOnlyKind(slot)) return false;
    if (slot != kMemBiN && slot != kMemBnN) return true;
    if (binaryGates < 0) binaryGates = HasSpontaneousBinaryGates(env, island, station, mfa);
    return binaryGates == 0;
  };
  // Both slots must agree: AI:N with HR:N is polled only, while AI:N with HR stays spontaneous.
  if (slotPolledOnly(entry.typeA) && slotPolledOnly(entry.typeB)) {
    entry.spontaneous = 0;
    entry.polledOnly = 1;
    return true;
  }
  entry.spontaneous = 1;
  entry.polledOnly = 0;
  const auto becamePlain = [](int oldSlot, int newSlot) {
    return IsPolledOnlyKind(oldSlot) && PlainKindOf(oldSlot) == newSlot;
  };
  // An MFA that already had gates is enabled again only when a slot went from :N to plain, for
  // example AI:N to AI; other repeats cause no new call.
  if (newMfa || becamePlain(oldA, entry.typeA) || becamePlain(oldB, entry.typeB)) enable();
  return true;
}

}  // namespace ey36
