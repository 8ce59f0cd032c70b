/*
 * Keeps the parsed driver definitions in a table of slots and copies single entries into a
 * caller's fixed-size record. Load reads the file at once, and Fill does so when nothing was
 * loaded yet; the table then serves later calls until Load replaces it or Clear empties it. One
 * mutex covers the table and the loaded flag, so LoadLocked runs only with it held.
 */
#include "vpi_definitions.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data_directory.hpp"
#include "err_channel.hpp"

namespace qibcore {

namespace {
constexpr size_t kTitleOffset = 4;
constexpr size_t kTitleSize = 16;
constexpr size_t kLibraryOffset = 20;
}  // namespace

QibStatus VpiDefinitions::LoadLocked(const ErrChannel& err) {
  // Set before the file is opened, so that a missing or broken file is not read again by each
  // Fill: they return QIB_ERR_NOT_FOUND until Load or Clear is called.
  loaded_ = true;
  slots_ = {};
  const std::string path = DataDirectory() + kDefinitionsFileName;
  std::ifstream in(path, std::ios::binary);
  if (!in) return QIB_ERR_IO;
  std::ostringstream text;
  text << in.rdbuf();
  DefinitionsParse parsed = ParseDefinitions(text.str(), path);
  if (!parsed.errors.empty()) {
    // a broken file configures nothing
    for (const auto& e : parsed.errors) err.Emit(0, e.Format());
    return QIB_ERR_BAD_ARGUMENT;
  }
  // The file counts slots from 1, the table from 0.
  for (auto& slot : parsed.slots) slots_[slot.slot - 1] = std::move(slot);
  return QIB_OK;
}

QibStatus VpiDefinitions::Load(const ErrChannel& err) {
  std::lock_guard lock(mutex_);
  return LoadLocked(err);
}

QibStatus VpiDefinitions::Fill(uint32_t slot, void* record, const ErrChannel& err) {
  if (record == nullptr || slot >= kSlotCount) return QIB_ERR_BAD_ARGUMENT;
  std::lock_guard lock(mutex_);
  if (!loaded_) LoadLocked(err);
  const auto& def = slots_[slot];
  if (!def) return QIB_ERR_NOT_FOUND;
  auto* bytes = static_cast<unsigned char*>(record);
  // byte 0 is the caller's slot number; the bytes up to the title stay
  std::memset(bytes + kTitleOffset, 0, QIB_VPI_DATA_SIZE - kTitleOffset);
  // At most 15 bytes are copied, so the last of the 16 zeroed title bytes still ends the string;
  // the library is cut the same way.
  std::memcpy(bytes + kTitleOffset, def->title.data(), std::min(def->title.size(), kTitleSize - 1));
  std::memcpy(bytes + kLibraryOffset, def->library.data(),
              std::min(def->library.size(), QIB_VPI_DATA_SIZE - kLibraryOffset - 1));
  return QIB_OK;
}

void VpiDefinitions::Clear() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
  slots_ = {};
}

}  // namespace qibcore
