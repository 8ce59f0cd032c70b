/*
 * Runs one driver slot: loads its library, gives it a zeroed instance block and passes requests to
 * VpiMain through Call, one at a time under callMutex_. The order of use is Load, a cold start,
 * then ParseGates; Read and Write refuse a gate that has not been parsed. Numbers travel in a
 * ValueBuffer as raw words, which QibCook and QibUnCook convert to and from the gate's value.
 * Unload forgets the parsed gates, so they must be parsed again after a new Load.
 */
#include "driver_runner.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "cp437_text.hpp"
#include "qibcore.h"
#include "qibcore_host.hpp"

namespace qibhost_program {

namespace {

constexpr uint32_t kStringGate = 7;
constexpr size_t kTextSize = 256;
constexpr uint32_t kMaxInstanceSize = 64u << 20;
constexpr unsigned char kUntouched = 0xA5;

bool Is16Bit(uint32_t gateType) {
  return gateType == 0 || gateType == 1 || gateType == 2 || gateType == 6;
}

// The value buffer: one 8-byte cell per element and room for a text.
struct ValueBuffer {
  // A count of 0 is sized as 1, which gives (8 + 256) / 8 = 33 cells or 264 bytes. The vector
  // zeroes them, so a shorter text copied in is already ended.
  explicit ValueBuffer(uint32_t count)
      : cells((std::max<uint32_t>(count, 1) * 8 + kTextSize) / 8) {}
  unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(cells.data()); }
  size_t Size() const { return cells.size() * 8; }
  std::vector<uint64_t> cells;
};

// A single 16-bit value sits in the second 16-bit word, a block's first
// element in the first; 32-bit values fill the first four bytes.
void PlaceRaw(ValueBuffer& buffer, uint32_t gateType, uint32_t count, uint32_t raw) {
  unsigned char* bytes = buffer.Bytes();
  // The 16-bit types use the upper half of raw: 0x12340000 is stored as the word 0x1234, and
  // TakeRaw shifts it back up with a zero lower half. Both must pick the same offset for a given
  // count.
  if (Is16Bit(gateType)) {
    const uint16_t word = static_cast<uint16_t>(raw >> 16);
    std::memcpy(bytes + (count <= 1 ? 2 : 0), &word, sizeof word);
  } else {
    std::memcpy(bytes, &raw, sizeof raw);
  }
}

uint32_t TakeRaw(ValueBuffer& buffer, uint32_t gateType, uint32_t count) {
  const unsigned char* bytes = buffer.Bytes();
  if (Is16Bit(gateType)) {
    uint16_t word = 0;
    std::memcpy(&word, bytes + (count <= 1 ? 2 : 0), sizeof word);
    return static_cast<uint32_t>(word) << 16;
  }
  uint32_t raw = 0;
  std::memcpy(&raw, bytes, sizeof raw);
  return raw;
}

// The request record of a gate whose address the driver has parsed.
GateIoRecord RecordOf(const qibhost::GateInfo& gate, uint32_t gateId, uint32_t count,
                      ValueBuffer& buffer) {
  // The record borrows the address text and the buffer, so gate and buffer must outlive the driver
  // call. The caller must have checked that gate.words is set.
  GateIoRecord record{};
  record.text = gate.spec.address.c_str();
  record.station = gate.words->station;
  record.memoryType = gate.words->memoryType;
  record.address = gate.words->address;
  record.bit = gate.words->bit;
  record.blockLimit = gate.words->blockLimit;
  record.hostWord = gateId;
  record.count = count;
  record.value = buffer.Bytes();
  return record;
}

}  // namespace

DriverRunner::DriverRunner(qibcore::DriverSlot slot, std::string libraryPath, Logger& log)
    : slot_(std::move(slot)), libraryPath_(std::move(libraryPath)), log_(log) {}

DriverRunner::~DriverRunner() { Unload(); }

int32_t DriverRunner::Call(uint32_t functionCode, void* data) {
  std::lock_guard lock(callMutex_);
  // Without an open library, as before Load or after Unload, the answer is VPI_NOT_DONE and no
  // driver code runs. On a first Load the info request goes out with a null instance, because its
  // answer tells how large the block must be.
  if (library_.Entry() == nullptr) return VPI_NOT_DONE;
  VpiRequest request{instance_, functionCode, slot_.slot, 0, data};
  qibhost::DriverCall scope(slot_.slot);
  return library_.Entry()(&request);
}

bool DriverRunner::Load(std::string& error) {
  if (!library_.Open(libraryPath_, error)) return false;
  const int32_t rc = Call(VPI_GET_VPI_INFO, &info_);
  started_ = false;
  if (rc != VPI_OK) {
    error = "GetVpiInfo answered " + std::to_string(rc);
    library_.Close();
    return false;
  }
  if (info_.instanceSize == 0 || info_.instanceSize > kMaxInstanceSize) {
    error = "instance size " + std::to_string(info_.instanceSize) + " is not usable";
    library_.Close();
    return false;
  }
  const size_t align = alignof(std::max_align_t);
  // aligned_alloc wants a multiple of the alignment: with 16, an instance size of 100 becomes 115
  // / 16 * 16 = 112.
  const size_t size = (info_.instanceSize + align - 1) / align * align;
  instance_ = std::aligned_alloc(align, size);
  if (instance_ == nullptr) {
    error = "no memory for the instance block";
    library_.Close();
    return false;
  }
  std::memset(instance_, 0, size);
  log_.Progress("driver " + std::to_string(slot_.slot) + " " +
                (info_.shortName != nullptr ? info_.shortName : "?") + " from " + libraryPath_);
  if (info_.banner != nullptr) {
    std::string banner = Cp437ToUtf8(info_.banner);
    while (!banner.empty() && banner.back() == '\n') banner.pop_back();
    while (!banner.empty() && banner.front() == '\n') banner.erase(0, 1);
    if (!banner.empty()) log_.Progress(banner);
  }
  return true;
}

int32_t DriverRunner::ColdStart() {
  StartParams params{};
  std::strncpy(params.portName, slot_.port.c_str(), sizeof params.portName - 1);
  params.usePort = slot_.usePort;
  params.timeout = slot_.timeout;
  params.baud = slot_.baud;
  params.byteSize = slot_.byteSize;
  params.stopBits = slot_.stopBits;
  params.parity = slot_.parity;
  const int32_t rc = Call(VPI_COLD_START, &params);
  started_ = rc == VPI_OK;
  return rc;
}

int32_t DriverRunner::ColdStartWithoutPort() {
  StartParams params{};
  // The name replaces the slot's port, and usePort is 1 even where the slot has 0. The other
  // settings are the slot's own, so that the driver judges the real configuration; a parameter
  // added to ColdStart belongs here too.
  std::strncpy(params.portName, "NUL", sizeof params.portName - 1);
  params.usePort = 1;
  params.timeout = slot_.timeout;
  params.baud = slot_.baud;
  params.byteSize = slot_.byteSize;
  params.stopBits = slot_.stopBits;
  params.parity = slot_.parity;
  const int32_t rc = Call(VPI_COLD_START, &params);
  started_ = rc == VPI_OK;
  return rc;
}

size_t DriverRunner::ParseGates(const std::vector<uint32_t>& gateIds,
                                std::vector<std::pair<uint32_t, int32_t>>* refused) {
  size_t parsed = 0;
  for (uint32_t id : gateIds) {
    auto gate = qibhost::Gate(id);
    if (!gate) continue;
    GateParseRecord record{};
    record.text = gate->spec.address.c_str();
    record.gateId = id;
    record.gateType = gate->spec.gateType;
    record.blockLength = gate->spec.blockLength;
    // Starts at -1 so that a bit the driver leaves alone differs from bit 0.
    record.bit = -1;
    const uint32_t code =
        gate->spec.blockLength > 1 ? VPI_BLOCK_ADDRESS_PARSER : VPI_SINGLE_ADDRESS_PARSER;
    const int32_t rc = Call(code, &record);
    if (rc != VPI_OK) {
      if (refused != nullptr)
        refused->emplace_back(id, rc);
      else
        log_.Warning("parse failed: driver " + std::to_string(slot_.slot) + " address '" +
                     gate->spec.address + "' rc " + std::to_string(rc));
      continue;
    }
    // The address words are recorded before the id enters parsed_, as Read and Write need both. A
    // refused gate gets neither, and the loop goes on with the next one.
    qibhost::RecordAddressWords(id, record);
    std::lock_guard lock(parsedMutex_);
    parsed_.insert(id);
    ++parsed;
  }
  return parsed;
}

bool DriverRunner::Parsed(uint32_t gateId) const {
  std::lock_guard lock(parsedMutex_);
  return parsed_.count(gateId) != 0;
}

int32_t DriverRunner::Read(uint32_t gateId, bool* answeredInBuffer) {
  // Stays false on a failure, on an untouched buffer and when the answer equals what the database
  // holds by then. VPI_OK alone therefore does not mean that a value was published.
  if (answeredInBuffer != nullptr) *answeredInBuffer = false;
  auto gate = qibhost::Gate(gateId);
  if (!gate || !gate->words || !Parsed(gateId)) return VPI_FAILED;
  const uint32_t type = gate->spec.gateType;
  const uint32_t count = gate->spec.blockLength;
  ValueBuffer buffer(count);
  // Prefilled with what the database holds, so that an answer that leaves
  // the buffer alone does not overwrite a newer value stored meanwhile. A
  // gate without a value gets a pattern no driver leaves by chance: an
  // untouched buffer then publishes nothing rather than a zero.
  const bool known = type == kStringGate ? gate->hasText : gate->hasValue;
  if (!known) {
    std::memset(buffer.Bytes(), kUntouched, buffer.Size());
  } else if (type == kStringGate) {
    std::strncpy(reinterpret_cast<char*>(buffer.Bytes()), gate->text.c_str(), kTextSize - 1);
  } else {
    uint32_t raw = 0;
    if (QibUnCook(0, gateId, gate->value, &raw) == QIB_OK) PlaceRaw(buffer, type, count, raw);
  }
  const ValueBuffer before = buffer;
  GateIoRecord record = RecordOf(*gate, gateId, count, buffer);
  const int32_t rc = Call(count > 1 ? VPI_BLOCK_READ : VPI_SINGLE_READ, &record);
  if (rc != VPI_OK) return rc;
  // An answer equal to the prefill cannot be told from no answer, and neither is published.
  if (buffer.cells == before.cells) return rc;
  if (!known) {
    // a driver that answers from the database copies its stand-in for "no value"
    auto after = qibhost::Gate(gateId);
    const bool stillEmpty = after && (type == kStringGate ? !after->hasText : !after->hasValue);
    if (stillEmpty && after->emptyReads != gate->emptyReads) return rc;
  }
  // An answer of the driver's own, not a copy of what its response side stored meanwhile.
  const auto now = qibhost::Gate(gateId);
  // The snapshot in now is taken before the value is put; afterwards the database would hold this
  // very answer and the comparison would lose its meaning.
  if (type == kStringGate) {
    buffer.Bytes()[kTextSize - 1] = '\0';
    const char* text = reinterpret_cast<const char*>(buffer.Bytes());
    if (answeredInBuffer != nullptr)
      *answeredInBuffer = !(now && now->hasText && now->text == text);
    QibPutGateStr(0, gateId, 2, text);
    return rc;
  }
  // For a block this takes the first element, at offset 0; the rest of the buffer is not published
  // here.
  const uint32_t raw = TakeRaw(buffer, type, count);
  double value = 0;
  if (QibCook(0, gateId, raw, &value) == QIB_OK) {
    // compared raw, as a driver copies the database: through QibUnCook
    uint32_t held = 0;
    if (answeredInBuffer != nullptr)
      *answeredInBuffer = !(now && now->hasValue &&
                            QibUnCook(0, gateId, now->value, &held) == QIB_OK && held == raw);
    QibPutGateVal(0, gateId, 2, value, 0, 0);
  }
  return rc;
}

int32_t DriverRunner::Write(uint32_t gateId, const std::string& value, std::string& error) {
  auto gate = qibhost::Gate(gateId);
  if (!gate || !gate->words || !Parsed(gateId)) {
    error = "gate was not parsed by the driver";
    return VPI_FAILED;
  }
  const uint32_t type = gate->spec.gateType;
  // A write carries one element, even for a block gate. The count of 1 here, in PlaceRaw and in
  // the record must agree, since it decides which word holds a 16-bit value.
  ValueBuffer buffer(1);
  if (type == kStringGate) {
    if (value.size() >= kTextSize) {
      error = "text longer than " + std::to_string(kTextSize - 1) + " characters";
      return VPI_FAILED;
    }
    // The length check leaves at most 255 characters, so with the end mark 256 bytes are copied
    // into the 264 of the buffer.
    std::memcpy(buffer.Bytes(), value.c_str(), value.size() + 1);
  } else {
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // The whole text must be a finite number: "12x" stops at the x and is refused, as are "nan"
    // and "1e999", which overflows to infinity. The empty text needs its own test, because there
    // end equals the end of the string.
    if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(v)) {
      error = "'" + value + "' is not a number";
      return VPI_FAILED;
    }
    uint32_t raw = 0;
    if (QibUnCook(0, gateId, v, &raw) != QIB_OK) {
      error = "'" + value + "' does not fit the gate";
      return VPI_FAILED;
    }
    PlaceRaw(buffer, type, 1, raw);
  }
  GateIoRecord record = RecordOf(*gate, gateId, 1, buffer);
  // The error text is set for refusals made above; when the driver itself refuses, the caller has
  // just the returned code.
  return Call(gate->spec.blockLength > 1 ? VPI_BLOCK_WRITE : VPI_SINGLE_WRITE, &record);
}

int32_t DriverRunner::EndVpi() { return Call(VPI_END_VPI, nullptr); }

int32_t DriverRunner::CloseCom() { return Call(VPI_CLOSE_COM, nullptr); }

void DriverRunner::Unload() {
  // Waits for a driver call in progress, so the code and the instance do not vanish under it. No
  // end request is sent from here; a caller that wants EndVpi or CloseCom must call them first.
  std::lock_guard lock(callMutex_);
  started_ = false;
  {
    std::lock_guard parsedLock(parsedMutex_);
    parsed_.clear();
  }
  library_.Close();
  // Freed after the library is closed, since cleanup code run by dlclose may still use the block.
  // A null pointer is fine here, so Unload can run twice, as when the destructor follows an
  // explicit call.
  std::free(instance_);
  instance_ = nullptr;
}

}  // namespace qibhost_program
