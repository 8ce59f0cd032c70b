/*
 * Turns a station data item into gate names, looks these up in the model's tag table and passes
 * values on to the host. A numeric value goes through name building, look-up, cooking and storing,
 * in that order, and the gate id found first is used for both host calls. Texts take another path:
 * their address is given ready-made and is looked up by the host, not in the tag table.
 */
#include "ey36/station_tag_store.h"

#include <cstdio>

#include "ey36/message_ids.h"
#include "ey36/type_strings.h"
#include "frame/reporter.h"
#include "qibcore.h"

namespace ey36 {
namespace {

constexpr int32_t kValueKindDouble = 2;
constexpr int32_t kStringKind = 2;

// Fills the format in the order island, station, mfa, type, last. A format without a final %d
// leaves last unused, which printf allows, so the names without a bit pass 0. A name longer than
// the buffer is cut off.
std::string Format(const char* format, const StationTagKey& key, const char* type, int last) {
  char name[kTagAddressSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(name, sizeof name, format, int(key.island), int(key.station), int(key.mfa), type,
                last);
#pragma GCC diagnostic pop
  return name;
}

// Puts the bit number before a ":N" in the type string, so that the suffix stays at the end. For
// island 1, station 2, mfa 3 and bit 4, type "X" gives "001:2_3_X_4" and type "X:N" gives
// "001:2_3_X_4:N".
std::string BitName(const StationTagKey& key, const char* type) {
  const std::string_view t(type);
  const auto cut = t.find(":N");
  if (cut == std::string_view::npos) return Format("%03d:%d_%d_%s_%d", key, type, key.bit);
  const std::string shortened(t.substr(0, cut));
  return Format("%03d:%d_%d_%s_%d:N", key, shortened.c_str(), key.bit);
}

// Finds the gate of the key; on failure reports the names tried with the message of their kind.
bool FindGate(const Ey36Model& model, const HostEnv& env, const StationTagKey& key,
              uint32_t* gateId, std::string* found, int typedMsg, int numericMsg, int bitMsg) {
  const StationTagNames names = BuildStationTagNames(key);
  for (const std::string* name : {&names.first, &names.second}) {
    // A numeric key has no second name, and a key of kind kNone has neither, so nothing is looked
    // up for the latter and it ends in the failure report.
    if (name->empty()) continue;
    if (FindGateIdByAddress(model, *name, gateId) == 0) {
      *found = *name;
      return true;
    }
  }
  // kNone shares the message of the bit names and is reported with two empty names.
  const int msg = names.kind == StationTagNames::kTyped     ? typedMsg
                  : names.kind == StationTagNames::kNumeric ? numericMsg
                                                            : bitMsg;
  env.reporter.Report(msg, frame::kClassInfo, env.driverNumber, names.first.c_str(),
                      names.second.c_str());
  return false;
}

}  // namespace

StationTagNames BuildStationTagNames(const StationTagKey& key) {
  StationTagNames names;
  TypeStrings strings{};
  const bool typed = GetTypeStrings(key.typeCode, &strings);
  // Without a bit, the type string and its partner give two names to try. A type that has no
  // strings is named by its dw number instead: island 1, station 2, mfa 3, dw 6 becomes
  // "001:2_3_6".
  if (key.bit == kNoBit) {
    if (typed) {
      names.kind = StationTagNames::kTyped;
      names.first = Format("%03d:%d_%d_%s", key, strings.type, 0);
      names.second = Format("%03d:%d_%d_%s", key, strings.partner, 0);
    } else {
      names.kind = StationTagNames::kNumeric;
      char name[kTagAddressSize];
      std::snprintf(name, sizeof name, "%03d:%d_%d_%d", int(key.island), int(key.station),
                    int(key.mfa), int(key.dw));
      names.first = name;
    }
    return names;
  }
  names.kind = typed ? StationTagNames::kBit : StationTagNames::kNone;
  if (typed) {
    names.first = BitName(key, strings.type);
    names.second = BitName(key, strings.partner);
  }
  return names;
}

int FindGateIdByAddress(const Ey36Model& model, std::string_view address, uint32_t* gateId) {
  return model.tagTable.FindGateIdInTagTable(address, gateId);
}

bool FindStationTagId(const Ey36Model& model, const HostEnv& env, const StationTagKey& key,
                      uint32_t* gateId) {
  // Needed by FindGate, but only the gate id goes back to the caller.
  std::string found;
  return FindGate(model, env, key, gateId, &found, msg::kStoreTagValueTagsAndNotFound3,
                  msg::kStoreTagValueTagsAndNotFound4, msg::kStoreTagValueTagsOrNotFound2);
}

bool StoreTagValue(const Ey36Model& model, const HostEnv& env, const StationTagKey& key,
                   uint32_t raw, int64_t timeStamp) {
  uint32_t gateId = 0;
  std::string found;
  if (!FindGate(model, env, key, &gateId, &found, msg::kStoreTagValueTagsAndNotFound,
                msg::kStoreTagValueTagsAndNotFound2, msg::kStoreTagValueTagsOrNotFound))
    return false;
  double value = 0.0;
  if (const QibStatus rc = env.host.Cook(env.clientId, gateId, raw, &value); rc != 0) {
    // The host leaves no defined value; a stored 0 with a fresh stamp would pass for a reading,
    // so the gate keeps its last good value.
    env.reporter.Report(msg::kQibCookFailedTagIdRc, frame::kClassInfo, env.driverNumber,
                        int(gateId), int(rc));
    return true;
  }
  // Reported before the host is asked to store, so this message alone doesn't show that the value
  // arrived.
  env.reporter.Report(msg::kStoreTagValueStoringForTag, frame::kClassInfo, env.driverNumber, value,
                      found.c_str());
  if (env.host.PutGateVal(env.clientId, gateId, kValueKindDouble, value, timeStamp) != 0)
    env.reporter.Report(msg::kStoreTagValueWritingValToTagIdFailed, frame::kClassInfo,
                        env.driverNumber, int(gateId));
  return true;
}

bool StoreStrInStringTag(const HostEnv& env, const char* address, const char* text) {
  uint32_t gateId = 0;
  const QibStatus rc =
      env.host.GetGateIdByAddressStr(env.clientId, uint32_t(env.driverNumber), address, &gateId);
  // Must come before the general test, which would also catch this status and report an unknown
  // address as a failed look-up.
  if (rc == QIB_ERR_NOT_FOUND) {
    env.reporter.Report(msg::kStoreStrInStringTagTagNotFoundInDatabase, frame::kClassInfo,
                        env.driverNumber, address);
    return false;
  }
  if (rc != 0) {
    env.reporter.Report(msg::kStoreStrInStringTagGetGateIdByAddressStrFailedTag, frame::kClassInfo,
                        env.driverNumber, address);
    return false;
  }
  if (const QibStatus put = env.host.PutGateStr(env.clientId, gateId, kStringKind, text);
      put != 0) {
    env.reporter.Report(msg::kStoreStrInStringTagWritingToTagFailedRc, frame::kClassInfo,
                        env.driverNumber, address, int(put));
    return false;
  }
  return true;
}

}  // namespace ey36
