// The C calls the drivers and tools use. Gate calls do not check the client
// id: the gate database is one for the process.
#include <cstring>
#include <string>

#include "data_directory.hpp"
#include "qibcore.h"
#include "runtime.hpp"

using qibcore::Runtime;

namespace {
// QibPutGateVal takes this kind and refuses the others with QIB_ERR_BAD_ARGUMENT before the gate
// is looked at.
constexpr int32_t kValueDouble = 2;
// Counts the terminator, so a caller that passes size 0 must own a buffer of at least this many
// bytes.
constexpr uint32_t kPathBufferWhenUnsized = 260;  // callers that pass size 0
}  // namespace

extern "C" {

// The client belongs to the driver number of the calling thread, which qibhost::DriverCall sets.
// On a thread outside such a call the number is 0.
QibStatus QibMkClient(const char* name, int32_t, int32_t, QibClientId* id) {
  return Runtime::Instance().clients.Make(name, Runtime::CurrentDriver(), id);
}

QibStatus QibRmClient(QibClientId id) { return Runtime::Instance().clients.Remove(id); }

QibStatus QibWaitMsg(QibClientId id, QibMessage* msg, uint32_t waitMs) {
  return Runtime::Instance().clients.Wait(id, msg, waitMs);
}

// The match is on the exact address text the gate was defined with, under a driver number that
// counts from 1.
QibStatus QibGetGateIdByAddressStr(QibClientId, uint32_t driverNumber, const char* address,
                                   uint32_t* gateId) {
  if (address == nullptr || gateId == nullptr) return QIB_ERR_BAD_ARGUMENT;
  return Runtime::Instance().gates.FindByText(driverNumber, address, gateId);
}

// Here the driver is an index from 0, while the gate database counts from 1: index 0 searches
// driver 1. Words are found once they have been recorded for a gate.
QibStatus QibGetGateIdByAddress(QibClientId, uint32_t driverIndex, int32_t station, char memoryType,
                                int32_t address, int32_t bit, uint32_t* gateId) {
  if (gateId == nullptr) return QIB_ERR_BAD_ARGUMENT;
  // Without the cast, a memory type above 127 would turn negative where char is signed: byte 0xE0
  // would be looked up as -32 instead of 224.
  return Runtime::Instance().gates.FindByWords(
      driverIndex + 1, station, static_cast<unsigned char>(memoryType), address, bit, gateId);
}

QibStatus QibPutGateVal(QibClientId, uint32_t gateId, int32_t kind, double value, int64_t timeStamp,
                        int32_t) {
  if (kind != kValueDouble) return QIB_ERR_BAD_ARGUMENT;
  // PutValue fills this under the gate lock, and Notify runs after that lock is released, so the
  // listener may call back into the gates. A refused or unchanged store leaves it empty and Notify
  // does nothing.
  std::optional<qibhost::GateChange> change;
  const QibStatus rc = Runtime::Instance().gates.PutValue(gateId, value, timeStamp, change);
  Runtime::Instance().Notify(change);
  return rc;
}

QibStatus QibGetGateVal(QibClientId, int32_t kind, uint32_t gateId, double* value, int32_t,
                        int32_t) {
  // Both kinds read the stored number as it is. Conversion between raw and engineering values goes
  // through QibCook and QibUnCook.
  if (value == nullptr || (kind != QIB_VAL_RAW && kind != QIB_VAL_ENG)) return QIB_ERR_BAD_ARGUMENT;
  return Runtime::Instance().gates.GetValue(gateId, value);
}

QibStatus QibCook(QibClientId, uint32_t gateId, uint32_t raw, double* value) {
  if (value == nullptr) return QIB_ERR_BAD_ARGUMENT;
  return Runtime::Instance().gates.Cook(gateId, raw, value);
}

QibStatus QibUnCook(QibClientId, uint32_t gateId, double value, uint32_t* raw) {
  if (raw == nullptr) return QIB_ERR_BAD_ARGUMENT;
  return Runtime::Instance().gates.UnCook(gateId, value, raw);
}

QibStatus QibGetGateStr(QibClientId, int32_t, uint32_t gateId, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return QIB_ERR_BAD_ARGUMENT;
  return Runtime::Instance().gates.GetText(gateId, buffer, size);
}

QibStatus QibPutGateStr(QibClientId, uint32_t gateId, int32_t, const char* text) {
  if (text == nullptr) return QIB_ERR_BAD_ARGUMENT;
  std::optional<qibhost::GateChange> change;
  // A time stamp of 0 makes the database stamp the text with the current wall clock.
  const QibStatus rc = Runtime::Instance().gates.PutText(gateId, text, 0, change);
  Runtime::Instance().Notify(change);
  return rc;
}

QibStatus QibGetGateDef(QibClientId, uint32_t gateId, QibGateDef* def) {
  if (def == nullptr) return QIB_ERR_BAD_ARGUMENT;
  return Runtime::Instance().gates.GetDef(gateId, def);
}

QibStatus QibGetGateCount(QibClientId, int32_t, int32_t, uint32_t* count, int32_t) {
  if (count == nullptr) return QIB_ERR_BAD_ARGUMENT;
  return Runtime::Instance().gates.Count(count);
}

QibStatus QibSetGateFlag(QibClientId, uint32_t gateId, int32_t flag, int32_t on) {
  return Runtime::Instance().gates.SetFlag(gateId, flag, on != 0);
}

QibStatus QibSetPlcCommStatus(QibClientId, uint32_t driverNumber, int32_t station, int32_t,
                              int32_t failed) {
  return Runtime::Instance().gates.SetCommStatus(driverNumber, station, failed);
}

// A station that was never marked reads 0 with QIB_OK, the same as one marked 0.
QibStatus QibGetPlcCommStatus(QibClientId, uint32_t driverNumber, int32_t station,
                              int32_t* status) {
  if (status == nullptr) return QIB_ERR_BAD_ARGUMENT;
  *status = Runtime::Instance().gates.CommStatus(driverNumber, station);
  return QIB_OK;
}

QibStatus QibGetFilePathSufix(int32_t which, char* buffer, uint32_t size) {
  if (which != 4 || buffer == nullptr) return QIB_ERR_BAD_ARGUMENT;
  // With the default of 260, a directory of 259 characters still fits with its terminator; one of
  // 260 gives QIB_ERR_FULL and leaves the buffer untouched.
  if (size == 0) size = kPathBufferWhenUnsized;
  const std::string dir = qibcore::DataDirectory();
  // a cut path would name another directory
  if (dir.size() + 1 > size) return QIB_ERR_FULL;
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return QIB_OK;
}

QibStatus QibConfigFile(uint32_t driverNumber, const char* fileName) {
  if (fileName == nullptr || *fileName == '\0' || driverNumber == 0) return QIB_ERR_BAD_ARGUMENT;
  Runtime::Instance().AddConfigFile(driverNumber, fileName);
  return QIB_OK;
}

QibStatus QibConfigLineProblem(uint32_t driverNumber, const char* fileName, uint32_t line) {
  if (fileName == nullptr || driverNumber == 0) return QIB_ERR_BAD_ARGUMENT;
  Runtime::Instance().AddConfigLineProblem(driverNumber, {fileName, line});
  return QIB_OK;
}

// A null text goes out as an empty line, because the channel takes a string view that cannot be
// built from null. The result is 0 in both cases.
int32_t QibErr(int32_t msgClass, const char* text) {
  Runtime::Instance().err.Emit(msgClass, text != nullptr ? text : "");
  return 0;
}

QibStatus QibQib2ReadVpiDefFile(QibClientId) {
  return Runtime::Instance().definitions.Load(Runtime::Instance().err);
}

QibStatus QibQib2GetVpiData(QibClientId, uint32_t slot, void* record) {
  return Runtime::Instance().definitions.Fill(slot, record, Runtime::Instance().err);
}

}  // extern "C"
