// The TAG_INFO table: address texts of the parsed gates and their host gate ids, looked up by text
// on the response side instead of asking the host.
//
// Semantics are those of a plain array of entries walked from entry 0: a registration updates the
// first entry whose gate id or text matches, else appends; a look-up gives the first entry with an
// equal text. Both are indexed (by text and by gate id), so neither walks the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ey36 {

// The address text field holds 255 characters and its terminator.
inline constexpr std::size_t kTagAddressSize = 256;
inline constexpr std::size_t kTagTableMaxEntries = 65535;
inline constexpr std::size_t kTagTableGrowth = 10;
inline constexpr uint32_t kGateIdNone = 0xFFFF;
inline constexpr int kTagNotFound = 5;

struct TAG_INFO {
  uint32_t gateId = 0;
  std::string address;  // at most kTagAddressSize - 1 characters
};

enum class TagRegistration { kTextUpdated, kGateIdUpdated, kAppended, kFull };

class TagInfoTable {
 public:
  TagInfoTable() = default;
  TagInfoTable(const TagInfoTable&) = delete;
  TagInfoTable& operator=(const TagInfoTable&) = delete;

  // 10 more entry slots; false when the table cannot grow (65535 entries).
  bool AllocateMemoryForTagDbase();

  // Walks the entries from 0: the first whose gate id equals gets the text, else the first whose
  // text equals gets the gate id; otherwise a new entry is appended (growing first when needed).
  // Texts are cut to 255 characters.
  TagRegistration Register(uint32_t gateId, std::string_view address);

  // 0 and the gate id of the first entry with exactly this text; 5 and 0xFFFF when none.
  int FindGateIdInTagTable(std::string_view address, uint32_t* gateId) const;

  std::size_t Count() const;
  std::size_t Capacity() const;
  // A copy of entry i (i < Count()).
  TAG_INFO Entry(std::size_t i) const;

 private:
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Entry numbers of one key, ascending; almost always a single one.
  using Positions = std::vector<uint32_t>;

  static void AddPosition(Positions& p, uint32_t index);
  static void RemovePosition(Positions& p, uint32_t index);
  bool GrowLocked();

  mutable std::mutex mutex_;
  std::vector<TAG_INFO> entries_;
  std::size_t capacity_ = 0;
  std::unordered_map<std::string, Positions, StringHash, std::equal_to<>> byText_;
  std::unordered_map<uint32_t, Positions> byGateId_;
};

}  // namespace ey36
