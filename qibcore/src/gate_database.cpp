#include "gate_database.hpp"

#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/clock.h"
#include "scale_conversion.hpp"

namespace qibcore {

namespace {

// Driver numbers run from 1 to this; 0 marks a slot whose gate was removed.
constexpr uint32_t kMaxDriverNumber = 32;
// Equal to VPI_GATE_STRING and the highest type Define accepts. Gates of this type hold text and
// refuse PutValue and GetValue.
constexpr uint32_t kStringGate = 7;

// Cuts the text to what fits and terminates it: "ABCDE" into 4 bytes becomes "ABC". A size of 0
// writes nothing, which also keeps size - 1 from wrapping.
void CopyBounded(char* dst, size_t size, std::string_view src) {
  if (size == 0) return;
  const size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// A time stamp of 0 means that the caller gave none.
int64_t StampOrNow(int64_t timeStamp) {
  return timeStamp != 0 ? timeStamp : static_cast<int64_t>(platform::WallNow());
}

}  // namespace

// The pointer is good only while mutex_ is held, since a later Define may move the vector. The
// slot of a removed gate is still returned, blanked but with its id.
const qibhost::GateInfo* GateDatabase::Lookup(uint32_t gateId) const {
  if (gateId == 0 || gateId > gates_.size()) return nullptr;
  return &gates_[gateId - 1];
}

qibhost::GateInfo* GateDatabase::Lookup(uint32_t gateId) {
  if (gateId == 0 || gateId > gates_.size()) return nullptr;
  return &gates_[gateId - 1];
}

uint32_t GateDatabase::Define(const qibhost::GateSpec& spec) {
  if (spec.driverNumber < 1 || spec.driverNumber > kMaxDriverNumber) return 0;
  if (spec.address.empty() || spec.address.size() >= QIB_ADDRESS_SIZE) return 0;
  if (spec.gateType > kStringGate || spec.blockLength == 0) return 0;
  if (spec.name.size() >= QIB_NAME_SIZE) return 0;
  std::lock_guard lock(mutex_);
  auto key = std::make_pair(spec.driverNumber, spec.address);
  if (byText_.count(key) != 0) return 0;
  qibhost::GateInfo info;
  info.gateId = static_cast<uint32_t>(gates_.size() + 1);
  info.spec = spec;
  if (info.spec.name.empty()) info.spec.name = spec.address;
  gates_.push_back(std::move(info));
  emptyReads_.push_back(0);
  byText_.emplace(std::move(key), gates_.back().gateId);
  return gates_.back().gateId;
}

bool GateDatabase::RecordWords(uint32_t gateId, const qibhost::AddressWords& words) {
  std::lock_guard lock(mutex_);
  auto* gate = Lookup(gateId);
  if (gate == nullptr) return false;
  if (gate->words) {
    auto old = byWords_.find({gate->spec.driverNumber, gate->words->station,
                              gate->words->memoryType, gate->words->address, gate->words->bit});
    // The entry goes only if this gate owns it. If gates 1 and 2 parsed to the same words, the
    // entry names gate 1, and parsing gate 2 again must not take it away.
    if (old != byWords_.end() && old->second == gateId) byWords_.erase(old);
  }
  // Stored with the gate even when another gate already owns the key. The block limit is kept here
  // but is not part of the key, so gates that differ only in it collide.
  gate->words = words;
  // The first gate parsed to these words keeps them.
  byWords_.emplace(
      WordsKey{gate->spec.driverNumber, words.station, words.memoryType, words.address, words.bit},
      gateId);
  return true;
}

QibStatus GateDatabase::FindByText(uint32_t driverNumber, std::string_view address,
                                   uint32_t* gateId) const {
  std::lock_guard lock(mutex_);
  auto it = byText_.find(std::make_pair(driverNumber, std::string(address)));
  if (it == byText_.end()) return QIB_ERR_NOT_FOUND;
  *gateId = it->second;
  return QIB_OK;
}

QibStatus GateDatabase::FindByWords(uint32_t driverNumber, int32_t station, int32_t memoryType,
                                    int32_t address, int32_t bit, uint32_t* gateId) const {
  std::lock_guard lock(mutex_);
  auto it = byWords_.find({driverNumber, station, memoryType, address, bit});
  if (it == byWords_.end()) return QIB_ERR_NOT_FOUND;
  *gateId = it->second;
  return QIB_OK;
}

// Fills change only when the stored number differs; on an error or an equal value it is left as
// the caller passed it.
QibStatus GateDatabase::PutValue(uint32_t gateId, double value, int64_t timeStamp,
                                 std::optional<qibhost::GateChange>& change) {
  std::lock_guard lock(mutex_);
  auto* gate = Lookup(gateId);
  if (gate == nullptr) return QIB_ERR_BAD_GATE;
  if (gate->spec.gateType == kStringGate) return QIB_ERR_BAD_GATE;
  // The first store counts as a change even if it is 0, the value an unset gate reads. A NaN
  // compares unequal to itself, so storing NaN again is reported each time.
  const bool differs = !gate->hasValue || gate->value != value;
  gate->hasValue = true;
  // Counts equal values too, and the time stamp below is renewed with them, so a steady value
  // still shows that it is being refreshed.
  ++gate->stores;
  gate->value = value;
  gate->timeStamp = StampOrNow(timeStamp);
  if (differs)
    change =
        qibhost::GateChange{gateId, gate->spec.driverNumber, gate->spec.address, false, value, {}};
  return QIB_OK;
}

QibStatus GateDatabase::GetValue(uint32_t gateId, double* value) const {
  std::lock_guard lock(mutex_);
  const auto* gate = Lookup(gateId);
  if (gate == nullptr || gate->spec.gateType == kStringGate) return QIB_ERR_BAD_GATE;
  // a gate that never got a value reads 0
  *value = gate->hasValue ? gate->value : 0.0;
  if (!gate->hasValue) ++emptyReads_[gateId - 1];
  return QIB_OK;
}

// Text has its own presence flag and time stamp and does not touch the numeric value. The gate
// type is not checked, and the store counter is shared with PutValue.
QibStatus GateDatabase::PutText(uint32_t gateId, std::string_view text, int64_t timeStamp,
                                std::optional<qibhost::GateChange>& change) {
  std::lock_guard lock(mutex_);
  auto* gate = Lookup(gateId);
  if (gate == nullptr) return QIB_ERR_BAD_GATE;
  const bool differs = !gate->hasText || gate->text != text;
  gate->hasText = true;
  ++gate->stores;
  gate->text = text;
  gate->textTimeStamp = StampOrNow(timeStamp);
  if (differs)
    change = qibhost::GateChange{gateId,    gate->spec.driverNumber, gate->spec.address, true, 0,
                                 gate->text};
  return QIB_OK;
}

QibStatus GateDatabase::GetText(uint32_t gateId, char* buffer, uint32_t size) const {
  std::lock_guard lock(mutex_);
  const auto* gate = Lookup(gateId);
  if (gate == nullptr) return QIB_ERR_BAD_GATE;
  CopyBounded(buffer, size, gate->text);
  if (!gate->hasText) ++emptyReads_[gateId - 1];
  return QIB_OK;
}

QibStatus GateDatabase::GetDef(uint32_t gateId, QibGateDef* def) const {
  std::lock_guard lock(mutex_);
  const auto* gate = Lookup(gateId);
  if (gate == nullptr) return QIB_ERR_BAD_GATE;
  // Clears the whole record first, so no old bytes of the caller's remain in padding or behind the
  // strings.
  std::memset(def, 0, sizeof *def);
  def->gateId = gate->gateId;
  def->driverNumber = gate->spec.driverNumber;
  def->gateType = gate->spec.gateType;
  CopyBounded(def->address, sizeof def->address, gate->spec.address);
  CopyBounded(def->name, sizeof def->name, gate->spec.name);
  def->rawLow = gate->spec.scale.rawLow;
  def->rawHigh = gate->spec.scale.rawHigh;
  def->engLow = gate->spec.scale.engLow;
  def->engHigh = gate->spec.scale.engHigh;
  def->scanPeriodMs = gate->spec.scanPeriodMs;
  return QIB_OK;
}

// Slots of removed gates are counted as well, so the result is also the highest id given out and a
// loop from 1 to it reaches every gate.
QibStatus GateDatabase::Count(uint32_t* count) const {
  std::lock_guard lock(mutex_);
  *count = static_cast<uint32_t>(gates_.size());
  return QIB_OK;
}

QibStatus GateDatabase::SetFlag(uint32_t gateId, int32_t flag, bool on) {
  // Keeps the shift below within the 32 bits of the mask; flag 3 gives mask 8.
  if (flag < 0 || flag > 31) return QIB_ERR_BAD_ARGUMENT;
  std::lock_guard lock(mutex_);
  auto* gate = Lookup(gateId);
  if (gate == nullptr) return QIB_ERR_BAD_GATE;
  const uint32_t mask = 1u << flag;
  gate->flags = on ? (gate->flags | mask) : (gate->flags & ~mask);
  return QIB_OK;
}

// A gate type without a raw form is a bad gate, while a raw word that cannot be converted is a bad
// argument. In both cases value is not written.
QibStatus GateDatabase::Cook(uint32_t gateId, uint32_t raw, double* value) const {
  std::lock_guard lock(mutex_);
  const auto* gate = Lookup(gateId);
  if (gate == nullptr || RawFormOf(gate->spec.gateType) == RawForm::kNone) return QIB_ERR_BAD_GATE;
  auto cooked = CookRaw(gate->spec.gateType, gate->spec.scale, raw);
  if (!cooked) return QIB_ERR_BAD_ARGUMENT;
  *value = *cooked;
  return QIB_OK;
}

// The reverse of Cook with the same split of errors; raw is written only on success.
QibStatus GateDatabase::UnCook(uint32_t gateId, double value, uint32_t* raw) const {
  std::lock_guard lock(mutex_);
  const auto* gate = Lookup(gateId);
  if (gate == nullptr || RawFormOf(gate->spec.gateType) == RawForm::kNone) return QIB_ERR_BAD_GATE;
  auto uncooked = UnCookValue(gate->spec.gateType, gate->spec.scale, value);
  if (!uncooked) return QIB_ERR_BAD_ARGUMENT;
  *raw = *uncooked;
  return QIB_OK;
}

QibStatus GateDatabase::SetCommStatus(uint32_t driverNumber, int32_t station, int32_t failed) {
  if (failed != 0 && failed != 1) return QIB_ERR_BAD_ARGUMENT;
  std::lock_guard lock(mutex_);
  // Creates the mark or overwrites the last one. The station need not belong to a defined gate.
  commMarks_[{driverNumber, station}] = failed;
  return QIB_OK;
}

int32_t GateDatabase::CommStatus(uint32_t driverNumber, int32_t station) const {
  std::lock_guard lock(mutex_);
  auto it = commMarks_.find({driverNumber, station});
  return it == commMarks_.end() ? 0 : it->second;
}

std::optional<qibhost::GateInfo> GateDatabase::Info(uint32_t gateId) const {
  std::lock_guard lock(mutex_);
  const auto* gate = Lookup(gateId);
  if (gate == nullptr) return std::nullopt;
  qibhost::GateInfo info = *gate;
  info.emptyReads = emptyReads_[gateId - 1];
  return info;
}

std::vector<qibhost::GateInfo> GateDatabase::List(uint32_t driverNumber) const {
  std::lock_guard lock(mutex_);
  std::vector<qibhost::GateInfo> list;
  for (const auto& gate : gates_)
    if (gate.spec.driverNumber != 0 &&
        (driverNumber == 0 || gate.spec.driverNumber == driverNumber)) {
      list.push_back(gate);
      list.back().emptyReads = emptyReads_[gate.gateId - 1];
    }
  return list;
}

size_t GateDatabase::RemoveDriver(uint32_t driverNumber) {
  if (driverNumber == 0) return 0;
  std::lock_guard lock(mutex_);
  size_t removed = 0;
  for (auto& gate : gates_) {
    if (gate.spec.driverNumber != driverNumber) continue;
    byText_.erase(std::make_pair(driverNumber, gate.spec.address));
    qibhost::GateInfo blank;
    blank.gateId = gate.gateId;
    gate = std::move(blank);
    ++removed;
  }
  for (auto it = byWords_.begin(); it != byWords_.end();)
    it = std::get<0>(it->first) == driverNumber ? byWords_.erase(it) : std::next(it);
  for (auto it = commMarks_.begin(); it != commMarks_.end();)
    it = it->first.first == driverNumber ? commMarks_.erase(it) : std::next(it);
  return removed;
}

void GateDatabase::Clear() {
  std::lock_guard lock(mutex_);
  gates_.clear();
  emptyReads_.clear();
  byText_.clear();
  byWords_.clear();
  commMarks_.clear();
}

}  // namespace qibcore
