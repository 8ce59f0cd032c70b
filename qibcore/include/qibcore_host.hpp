// Host-side C++ API of the runtime: what a host (or a test) uses to fill the
// gate database, talk to the drivers' clients and watch what they store.
// Drivers never use it; they see only the C calls of qibcore.h.
// Every function is thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qibcore.h"
#include "vpi.h"

#if defined(QIBCORE_BUILD)
#define QIB_HOST_API __attribute__((visibility("default")))
#else
#define QIB_HOST_API
#endif

namespace qibhost {

// Two-point linear scale: raw rawLow..rawHigh maps to engLow..engHigh.
// rawLow == rawHigh (the default) means no scaling.
struct Scale {
  double rawLow = 0;
  double rawHigh = 0;
  double engLow = 0;
  double engHigh = 0;
};

struct GateSpec {
  uint32_t driverNumber = 0;  // 1..32
  std::string address;        // the address text the driver parses
  uint32_t gateType = 0;      // VpiGateType codes; 3 is a 32-bit float
  Scale scale;
  uint32_t scanPeriodMs = 0;  // 0: not scanned
  std::string name;           // empty: the address text
  uint32_t blockLength = 1;
};

// Driver address words recorded after a successful parse.
struct AddressWords {
  int32_t station = 0;
  int32_t memoryType = 0;
  int32_t address = 0;
  int32_t bit = -1;
  int32_t blockLimit = 0;
};

struct GateInfo {
  uint32_t gateId = 0;
  GateSpec spec;
  std::optional<AddressWords> words;  // set once parsed
  bool hasValue = false;
  double value = 0;
  int64_t timeStamp = 0;  // seconds since the epoch
  bool hasText = false;
  std::string text;
  int64_t textTimeStamp = 0;
  uint32_t flags = 0;  // bit n is flag n
  // Values and texts stored so far: a store after a read is the read's answer.
  uint64_t stores = 0;
  // How often a driver read the value (or text) while the gate had none and
  // got the stand-in 0 (or ""): what it copies from there is no value.
  uint64_t emptyReads = 0;
};

// Defines a gate and returns its id (ids start at 1), or 0 when the definition is
// unusable (driver number outside 1..32, empty address, unknown gate type,
// or the address already defined for that driver number).
QIB_HOST_API uint32_t DefineGate(const GateSpec& spec);
// Removes every gate of a driver number, so that a restarted driver can
// define them anew; their ids are never given again. Returns how many.
QIB_HOST_API size_t RemoveGates(uint32_t driverNumber);
QIB_HOST_API bool RecordAddressWords(uint32_t gateId, const AddressWords& words);
QIB_HOST_API bool RecordAddressWords(uint32_t gateId, const GateParseRecord& parsed);

QIB_HOST_API std::optional<uint32_t> FindGate(uint32_t driverNumber, std::string_view address);
QIB_HOST_API std::optional<GateInfo> Gate(uint32_t gateId);
// Gates of one driver number (0: all), in id order.
QIB_HOST_API std::vector<GateInfo> Gates(uint32_t driverNumber = 0);
QIB_HOST_API std::optional<double> Value(uint32_t gateId);
QIB_HOST_API std::optional<std::string> Text(uint32_t gateId);
QIB_HOST_API bool Flag(uint32_t gateId, int flag);
// The station's communication mark: 0 working (also when never set), 1 failed.
QIB_HOST_API int32_t CommStatus(uint32_t driverNumber, int32_t station);

// A change of a gate's value or text, from the drivers or from the host.
struct GateChange {
  uint32_t gateId = 0;
  uint32_t driverNumber = 0;
  std::string address;
  bool isText = false;
  double value = 0;
  std::string text;
};
using ChangeListener = std::function<void(const GateChange&)>;
// Called outside the runtime's locks, on the thread that stored the value,
// only when the value or text differs from the one stored before. An empty
// function removes the listener.
QIB_HOST_API void SetChangeListener(ChangeListener listener);

// The files the driver number said it takes its configuration from
// (QibConfigFile) since the last take (0: every driver's), each once.
QIB_HOST_API std::vector<std::string> TakeConfigFiles(uint32_t driverNumber);

// A line of a driver's configuration file the driver found fault with
// (QibConfigLineProblem).
struct ConfigLineProblem {
  std::string fileName;
  uint32_t line = 0;
};
// The problems the driver number told since the last take (0: every driver's), in the order told.
QIB_HOST_API std::vector<ConfigLineProblem> TakeConfigLineProblems(uint32_t driverNumber);

// The err channel's sink. By default every line goes to stderr as
// "<class> <text>"; an empty function restores that.
using ErrSink = std::function<void(int32_t msgClass, std::string_view text)>;
QIB_HOST_API void SetErrSink(ErrSink sink);

struct ClientInfo {
  QibClientId id = 0;
  std::string name;
  uint32_t driverNumber = 0;  // 0 when made outside a DriverCall
  bool endPosted = false;
};
QIB_HOST_API std::optional<QibClientId> FindClient(std::string_view name);
QIB_HOST_API std::vector<ClientInfo> Clients();

// The end order is sticky: every later wait on the client answers with it.
QIB_HOST_API bool PostEnd(QibClientId id);
// Returns the number of clients that got it.
QIB_HOST_API int PostEnd(std::string_view clientName);
QIB_HOST_API int PostEndToDriver(uint32_t driverNumber);
QIB_HOST_API int PostEndToAll();
// A parse completion is taken by one wait that accepts QIB_MSG_PARSE_COMPLETED.
QIB_HOST_API bool PostParseCompleted(QibClientId id, uint32_t driverNumber);
QIB_HOST_API int PostParseCompleted(std::string_view clientName, uint32_t driverNumber);
QIB_HOST_API int PostParseCompletedToDriver(uint32_t driverNumber);

// While one lives, clients made on this thread belong to the driver number,
// so the host can address a driver's clients without knowing their names.
class QIB_HOST_API DriverCall {
 public:
  explicit DriverCall(uint32_t driverNumber);
  ~DriverCall();
  DriverCall(const DriverCall&) = delete;
  DriverCall& operator=(const DriverCall&) = delete;

 private:
  uint32_t previous_;
};

// The runtime's waits (QibWaitMsg) and time stamps run on the driver clock
// of platform/clock.h. The runtime library holds its own copy of that clock:
// it reads PLATFORM_TIME_COMPRESSION at first use like every copy, and a
// test that changes the factor in-process sets it here as well.
QIB_HOST_API void SetTimeCompression(double factor);

// Removes every gate, client (waiters wake with QIB_ERR_BAD_CLIENT), comm
// mark, configuration file and line problem and loaded driver definition, and restores the default err sink and
// no change listener. For tests.
QIB_HOST_API void Reset();

}  // namespace qibhost
