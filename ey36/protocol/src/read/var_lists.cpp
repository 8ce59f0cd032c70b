/*
 * Reads lists of gates from a text file's content and turns one list into a single request for
 * many items. A line starting with '#' and a number opens a list, and the addresses behind it are
 * stored as gate ids. Each list is kept to one station, because the request has room for just one.
 * FillVarLists must run before PrepareMultiRandomCollect, which turns the stored ids back into
 * addresses and takes each item's mfa and type from them.
 */
#include "ey36/read/var_lists.h"

#include <cstdio>
#include <cstdlib>

#include "ey36/message_ids.h"
#include "ey36/mfa_types.h"

namespace ey36 {

namespace {

// The station after the four-character island prefix; -1 when there is none.
int StationOf(std::string_view address) {
  if (address.size() <= 4) return -1;
  const std::string rest(address.substr(4));
  char* end = nullptr;
  // The number must end at an underscore: "ABC:12_5_AI" gives 12, but "ABC:12" gives -1.
  const long v = std::strtol(rest.c_str(), &end, 10);
  if (end == rest.c_str() || *end != '_' || v < 0 || v > 0xFFFF) return -1;
  return static_cast<int>(v);
}

struct GateFields {
  int station = 0;
  int mfa = 0;
  std::string type;
};

// "%d_%d_%s" after the island prefix.
std::optional<GateFields> FieldsOf(std::string_view address) {
  const std::size_t colon = address.find(':');
  const std::string rest(colon == std::string_view::npos ? address : address.substr(colon + 1));
  GateFields f;
  char type[256] = {};
  // The width 255 leaves room for the terminator in type. The type text ends at the first blank,
  // and all three fields must be there.
  if (std::sscanf(rest.c_str(), "%d_%d_%255s", &f.station, &f.mfa, type) != 3) return std::nullopt;
  f.type = type;
  return f;
}

}  // namespace

// Pads the number to two digits: driver 3 reads "vpis3603.dat".
std::string VarListFileName(int driverNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "vpis36%02d.dat", driverNumber);
  return name;
}

// Works through the content line by line and stops at an empty line, at the end of the content or
// after kVarListMaxLines. The pieces of an overlong line count as lines of their own.
void FillVarLists(const ReadEnv& env, std::string_view content, const GateLookup& lookup,
                  VarLists& lists) {
  VarList* current = nullptr;
  int currentNumber = 0;
  bool ignoreRest = false;
  std::size_t pos = 0;
  for (int lineNo = 0; lineNo < kVarListMaxLines && pos < content.size(); ++lineNo) {
    // A line longer than the line buffer continues as the next line, as a bounded read gives it.
    std::size_t end = content.find('\n', pos);
    // The line end is counted in, so pos moves past it and the next search starts on the following
    // line.
    std::size_t take = (end == std::string_view::npos ? content.size() : end + 1) - pos;
    if (take > kVarListLineLimit - 1) take = kVarListLineLimit - 1;
    std::string line(content.substr(pos, take));
    pos += take;
    if (line.empty() || line[0] == '\n' || line[0] == '\r') break;
    // A CR LF end counts as one line end, as a text-mode read gives it.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();

    // The lookup comes before the test for '#', so a header too must be a known gate to open its
    // list.
    const std::optional<uint32_t> gateId = lookup(line);
    if (!gateId) {
      env.Report(msg::kReadVarListThreadInfoTagNotFoundInQibron, line.c_str());
      continue;
    }
    if (line[0] == '#') {
      // "#12" opens list 12. Without digits the number is 0, which is no valid list, so the lines
      // behind it are skipped as well.
      const long number = std::strtol(line.c_str() + 1, nullptr, 10);
      // Lists beyond the slots cannot be read: their lines are left out with the header.
      current = number > 0 && number < kVarListSlots
                    ? &lists.lists[static_cast<std::size_t>(number)]
                    : nullptr;
      currentNumber = static_cast<int>(number);
      ignoreRest = false;
      // A header empties its list, so when a number appears twice the later block replaces the
      // earlier one.
      if (current) {
        *current = VarList{};
        env.Report(msg::kBlockFoundStartingToFillWithTags, currentNumber);
      }
      continue;
    }
    if (current == nullptr || ignoreRest) continue;
    const int station = StationOf(line);
    // The first gate sets the station of the list; later gates of another station are reported and
    // left out.
    if (current->count == 0 && current->station < 0) current->station = station;
    if (station != current->station) {
      env.Report(msg::kReadVarListThreadInfoTagNotInAsNotAdded, line.c_str(), current->station);
      continue;
    }
    if (current->count >= kVarListGates) {
      env.Report(msg::kReadVarListThreadWarning32TagsAlreadyStored, currentNumber);
      // Once the list is full its remaining lines are passed over without a further warning, until
      // the next header clears the flag.
      ignoreRest = true;
      continue;
    }
    env.Report(msg::kStoringTagTagIdAtIndex, line.c_str(), static_cast<int>(*gateId),
               static_cast<int>(current->count), currentNumber);
    current->gateIds[current->count++] = *gateId;
  }
}

// Fails on a list number out of range, an empty list, or a gate whose address is unknown or does
// not split into its three fields. One such gate fails the whole request, and out may then be
// partly filled, so use it only after true.
bool PrepareMultiRandomCollect(const ReadEnv& env, const VarLists& lists, int list,
                               const GateAddressOf& addressOf, RequestRecord& out) {
  const VarList* l =
      list >= 0 && list < kVarListSlots ? &lists.lists[static_cast<std::size_t>(list)] : nullptr;
  if (l == nullptr || l->count == 0) {
    env.Report(msg::kPrepareMultiRandomCollectErrorNoTagsInBlock, list);
    return false;
  }
  env.Report(msg::kPrepareMultiRandomCollectPreparingForBlock, list);
  out = RequestRecord{};
  for (uint16_t i = 0; i < l->count; ++i) {
    const std::optional<std::string> address = addressOf(l->gateIds[i]);
    const std::optional<GateFields> fields = address ? FieldsOf(*address) : std::nullopt;
    if (!fields) {
      env.Report(i == 0 ? msg::kPrepareMultiRandomCollectErrorBlockTagIdNotFound
                        : msg::kPrepareMultiRandomCollectErrorBlockTagIdNotFound2,
                 list, static_cast<int>(l->gateIds[i]));
      return false;
    }
    int dataType = 0;
    const int memoryType =
        GetMemTypeFromTypeStr(env.reporter, env.driverNumber, fields->type, &dataType);
    // The first gate also fills the header of the request. Its station holds for the other items,
    // since the list was kept to one station when it was filled.
    if (i == 0) {
      out.station = static_cast<uint16_t>(fields->station);
      out.mfa = static_cast<uint8_t>(fields->mfa);
      out.dw = static_cast<uint8_t>(dataType);
      out.dataType = static_cast<uint16_t>(memoryType);
      out.requestType = kRequestMultiRandomCollect;
      out.itemCount = l->count;
    }
    // The three item arrays run in parallel: index i in each describes the same gate, in the order
    // of the list.
    out.itemMfas[i] = static_cast<uint8_t>(fields->mfa);
    out.itemDws[i] = static_cast<uint8_t>(dataType);
    out.itemDataTypes[i] = static_cast<uint16_t>(memoryType);
  }
  return true;
}

}  // namespace ey36
