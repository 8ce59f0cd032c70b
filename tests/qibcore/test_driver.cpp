// A small driver for the host tests: it records every request in
// "testdrv<NN>.log" in the current directory (or TESTDRV_LOG_DIR, for a run
// that must leave its directory as it was) and uses the runtime the way
// the real drivers do (a client, a gate write, waits for the end order on
// threads, a diagnostic through QibErr).
#include <array>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "qibcore.h"
#include "vpi.h"

namespace {

// Answers the runtime's requests through one entry point, VpiMain, and lets the first letter of a
// gate's text pick how a read behaves, so a test can ask for late, refused, slow or counted
// answers. Parse stores that letter and the number after it, and Read acts on them. ColdStart
// makes the client, then the state whose two threads wait for messages; EndVpi joins the threads
// before it removes the client and frees the state. Written values and read counts belong to the
// process, not to one instance, and are shared under valuesMutex.
struct TestState {
  std::thread endWaiter;
  std::thread parseWaiter;
  std::atomic<bool> stop{false};
  std::atomic<bool> sawEnd{false};
  std::mutex answerersMutex;
  std::vector<std::thread> answerers;
};

// Plain data without a constructor, as it is reached by casting the request's untyped instance
// pointer. The threads and the mutex, which do need construction, sit behind state; EndVpi sets
// that back to null.
struct TestInstance {
  uint32_t driverNumber;
  QibClientId client;
  TestState* state;
};

std::mutex logMutex;
std::mutex valuesMutex;
// The last eight bytes written per address text. The map is global, so an entry outlives EndVpi
// and can be read after another cold start while the library stays loaded.
std::map<std::string, std::array<unsigned char, 8>> writtenValues;
std::map<std::string, int> readCounts;

// Opens, appends and closes for each line, so a test can read finished lines while the driver
// still runs. Driver 5 writes to testdrv05.log. If the file cannot be opened, the line is dropped
// and the request goes on.
void Log(uint32_t driverNumber, const std::string& line) {
  std::lock_guard lock(logMutex);
  char name[32];
  std::snprintf(name, sizeof name, "testdrv%02u.log", driverNumber);
  const char* dir = std::getenv("TESTDRV_LOG_DIR");
  const std::string path = dir != nullptr ? std::string(dir) + "/" + name : std::string(name);
  if (std::FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Hex(const void* data, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(data)[i]);
    s += b;
  }
  return s;
}

// Milliseconds on the system's monotonic clock, which the test process reads too.
long long MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Cut down to whole milliseconds: 12 s and 345678901 ns give 12345.
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void EndWaiter(TestInstance* inst) {
  QibMessage msg{};
  msg.accept = 0;
  while (!inst->state->stop.load()) {
    if (QibWaitMsg(inst->client, &msg, 1000) == QIB_OK) {
      Log(inst->driverNumber, msg.kind == QIB_MSG_END ? "end-order" : "end-waiter-got-other");
      inst->state->sawEnd = true;
      return;
    }
  }
}

void ParseWaiter(TestInstance* inst) {
  while (!inst->state->stop.load()) {
    QibMessage msg{};
    msg.accept = QIB_MSG_PARSE_COMPLETED;
    if (QibWaitMsg(inst->client, &msg, 1000) != QIB_OK) continue;
    // Several parse notices may come, so this one keeps the thread waiting; a message with another
    // status or code ends it.
    if (msg.status == QIB_STATUS_PARSE && msg.code == QIB_CODE_PARSE_COMPLETED) {
      Log(inst->driverNumber, "parse-completed " + std::to_string(msg.driverNumber));
      continue;
    }
    return;  // the end order
  }
}

int32_t ColdStart(VpiRequest* r) {
  auto* inst = static_cast<TestInstance*>(r->instance);
  auto* p = static_cast<StartParams*>(r->data);
  inst->driverNumber = r->driverNumber;
  char line[160];
  std::snprintf(line, sizeof line,
                "coldstart port=%.12s use=%u timeout=%d baud=%u bits=%u stop=%u parity=%u",
                p->portName, p->usePort, p->timeout, p->baud, p->byteSize, p->stopBits, p->parity);
  Log(inst->driverNumber, line);
  // a start that fails while "testdrv<NN>.fail" exists, as a driver whose port is not there yet
  char failName[32];
  // Looked up in the current directory, as TESTDRV_LOG_DIR moves the logs alone. The return comes
  // before the client and the state are made, so nothing has to be undone.
  std::snprintf(failName, sizeof failName, "testdrv%02u.fail", inst->driverNumber);
  if (std::FILE* f = std::fopen(failName, "r")) {
    std::fclose(f);
    Log(inst->driverNumber, "coldstart failed");
    return VPI_NOT_DONE;
  }
  char clientName[32];
  std::snprintf(clientName, sizeof clientName, "TESTDRV_No_%.2u", inst->driverNumber);
  if (QibMkClient(clientName, 1, 0, &inst->client) != QIB_OK) return VPI_NOT_DONE;
  uint32_t gate = 0;
  if (QibGetGateIdByAddressStr(inst->client, inst->driverNumber, "STATE", &gate) == QIB_OK)
    QibPutGateVal(inst->client, gate, 2, 1.0, 0, 0);
  // The client and the state must be in place before the threads start, because both waiters use
  // them straight away.
  inst->state = new TestState;
  inst->state->endWaiter = std::thread(EndWaiter, inst);
  inst->state->parseWaiter = std::thread(ParseWaiter, inst);
  std::snprintf(line, sizeof line, "TESTDRV%02u: ColdStart() done", inst->driverNumber);
  QibErr(32, line);
  return VPI_OK;
}

int32_t Parse(VpiRequest* r) {
  auto* inst = static_cast<TestInstance*>(r->instance);
  auto* p = static_cast<GateParseRecord*>(r->data);
  Log(inst->driverNumber, "parse " + std::to_string(r->functionCode) + " " + p->text + " gate=" +
                              std::to_string(p->gateId) + " type=" + std::to_string(p->gateType) +
                              " len=" + std::to_string(p->blockLength));
  if (std::strncmp(p->text, "BAD", 3) == 0) return VPI_FAILED;
  // Skips to the first digit: "A12" gives type 'A' and address 12, while a text without digits
  // stops at its terminator and gives address 0.
  const char* digits = p->text;
  while (*digits != '\0' && (*digits < '0' || *digits > '9')) ++digits;
  p->station = 1;
  p->memoryType = p->text[0];
  p->address = std::atoi(digits);
  p->bit = -1;
  p->blockLimit = 16;
  return VPI_OK;
}

int32_t Read(VpiRequest* r) {
  auto* inst = static_cast<TestInstance*>(r->instance);
  auto* io = static_cast<GateIoRecord*>(r->data);
  Log(inst->driverNumber, "read " + std::to_string(r->functionCode) + " " + io->text + " count=" +
                              std::to_string(io->count) + " host=" + std::to_string(io->hostWord));
  auto* bytes = static_cast<unsigned char*>(io->value);
  if (io->memoryType == 'A') {
    // Address 12 reads as 120. The product is cut to 16 bits, so address 7000 gives 70000 - 65536
    // = 4464.
    const uint16_t v = static_cast<uint16_t>(io->address * 10);
    // A single value goes to bytes 2 and 3 of the buffer, a block to its start. One element is
    // written in either case, so the rest of a block keeps what it held.
    std::memcpy(bytes + (io->count <= 1 ? 2 : 0), &v, sizeof v);
  } else if (io->memoryType == 'T') {
    std::snprintf(reinterpret_cast<char*>(bytes), 64, "text%d", io->address);
  } else if (io->memoryType == 'L') {
    // the value arrives with the second read; the first leaves the buffer alone
    std::lock_guard lock(valuesMutex);
    // The count rises even when nothing is delivered: the first read sees 0 and still returns
    // VPI_OK, the second sees 1 and stores 42.
    if (readCounts[io->text]++ > 0) {
      const uint16_t v = 42;
      std::memcpy(bytes + 2, &v, sizeof v);
    }
  } else if (io->memoryType == 'R') {
    // refused twice, as a driver whose link is not up yet
    std::lock_guard lock(valuesMutex);
    // Counts 0 and 1 are refused, so the third read of an address is the first to give 7.
    if (readCounts[io->text]++ < 2) return VPI_FAILED;
    const uint16_t v = 7;
    std::memcpy(bytes + 2, &v, sizeof v);
  } else if (io->memoryType == 'C') {
    // a new value with every read, answered in the buffer
    std::lock_guard lock(valuesMutex);
    // Counts before use, so the reads give 1, 2, 3 and so on, with 0 following 65535.
    const uint16_t v = static_cast<uint16_t>(++readCounts[io->text]);
    std::memcpy(bytes + (io->count <= 1 ? 2 : 0), &v, sizeof v);
  } else if (io->memoryType == 'Z') {
    // a read that takes the line's time
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint16_t v = 1;
    std::memcpy(bytes + 2, &v, sizeof v);
  } else if (io->memoryType == 'U') {
    // taken, and never answered, as by a line that lost the answer
    Log(inst->driverNumber, std::string("asked ") + io->text + " " + std::to_string(MonotonicMs()));
  } else if (io->memoryType == 'V') {
    // answered 300 ms later through the gate, as a driver answers from its response side
    Log(inst->driverNumber, std::string("asked ") + io->text + " " + std::to_string(MonotonicMs()));
    // Copied, because the thread goes on after this request has returned and must not reach back
    // into the record.
    const std::string text = io->text;
    const uint32_t gateId = io->hostWord;
    std::lock_guard lock(inst->state->answerersMutex);
    inst->state->answerers.emplace_back([inst, text, gateId] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (inst->state->stop.load()) return;
      Log(inst->driverNumber, "answered " + text + " " + std::to_string(MonotonicMs()));
      QibPutGateVal(inst->client, gateId, 2, 1.0, 0, 0);
    });
  } else if (io->memoryType == 'W') {
    std::lock_guard lock(valuesMutex);
    auto it = writtenValues.find(io->text);
    if (it != writtenValues.end()) std::memcpy(bytes, it->second.data(), 8);
  }
  return VPI_OK;
}

int32_t Write(VpiRequest* r) {
  auto* inst = static_cast<TestInstance*>(r->instance);
  auto* io = static_cast<GateIoRecord*>(r->data);
  Log(inst->driverNumber, "write " + std::to_string(r->functionCode) + " " + io->text + " bytes=" +
                              Hex(io->value, 8) + " host=" + std::to_string(io->hostWord));
  std::lock_guard lock(valuesMutex);
  // Takes eight bytes whatever the gate's type, so io->value must hold at least that many. A later
  // write to the same text replaces the earlier one.
  std::memcpy(writtenValues[io->text].data(), io->value, 8);
  return VPI_OK;
}

int32_t EndVpi(VpiRequest* r) {
  auto* inst = static_cast<TestInstance*>(r->instance);
  TestState* state = inst->state;
  if (state == nullptr) {
    Log(inst->driverNumber, "endvpi not-started");
    return VPI_OK;
  }
  // ended by the end order; the stop flag bounds the wait when none came
  if (state->endWaiter.joinable()) state->endWaiter.join();
  const bool sawEnd = state->sawEnd.load();
  // Set before the joins below, which rely on it: an answerer still asleep then skips its gate
  // write, and the parse waiter leaves its loop once its current wait is over.
  state->stop = true;
  {
    std::lock_guard lock(state->answerersMutex);
    // Joining under the mutex cannot deadlock, as the answerers do not take it.
    for (auto& t : state->answerers) t.join();
  }
  if (state->parseWaiter.joinable()) state->parseWaiter.join();
  // Comes after the last join, since the threads use the client until they end.
  QibRmClient(inst->client);
  Log(inst->driverNumber, std::string("endvpi saw-end=") + (sawEnd ? "1" : "0"));
  delete state;
  // Sends a second end request down the not-started path instead of back to freed threads.
  inst->state = nullptr;
  return VPI_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t VpiMain(VpiRequest* r) {
  switch (r->functionCode) {
    case VPI_GET_VPI_INFO: {
      auto* info = static_cast<VpiInfo*>(r->data);
      info->hostCode = 1;
      info->shortName = "Test driver";
      info->banner = "\ntest driver\n";
      // Later requests cast their instance pointer to this type, so the size has to follow the
      // struct.
      info->instanceSize = sizeof(TestInstance);
      info->portKind = 4;
      info->defaultBaud = 9600;
      info->defaultByteSize = 8;
      info->defaultStopBits = 0;
      info->defaultParity = 0;
      info->infoFlags = 0;
      return VPI_OK;
    }
    case VPI_COLD_START:
      return ColdStart(r);
    case VPI_SINGLE_ADDRESS_PARSER:
    case VPI_BLOCK_ADDRESS_PARSER:
      return Parse(r);
    case VPI_SINGLE_READ:
    case VPI_BLOCK_READ:
      return Read(r);
    case VPI_SINGLE_WRITE:
    case VPI_BLOCK_WRITE:
      return Write(r);
    case VPI_END_VPI:
      return EndVpi(r);
    case VPI_CLOSE_COM:
      Log(static_cast<TestInstance*>(r->instance)->driverNumber, "closecom");
      return VPI_OK;
    default:
      return VPI_NOT_DONE;
  }
}
