/*
 * Asks the host for its configured drivers and pairs each one of a known kind with a property page
 * for its message file. The constructor settles the data directory, which Discover later hands to
 * the pages along with each entry's file name. Entries and pages share one index, bounded by
 * count_. The host table is held by reference and must outlive the list.
 */
#include "driver_list.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "emm_property_page.h"
#include "known_driver_table.h"

namespace msgconfig {
namespace {

constexpr size_t kTitleOffset = 4;
constexpr size_t kTitleSize = 16;
constexpr size_t kLibraryOffset = 20;

// A field filled to its full size has no terminator, so the length is bounded by the field.
std::string BoundedText(const unsigned char* record, size_t offset, size_t size) {
  const char* text = reinterpret_cast<const char*>(record + offset);
  return std::string(text, strnlen(text, size));
}

}  // namespace

DriverList::DriverList(const HostApi& host) : host_(host) {
  char buffer[kPathSize] = {};
  if (host_.getFilePathSufix && host_.getFilePathSufix(4, buffer, sizeof buffer) == 0) {
    dataDirectory_.assign(buffer, strnlen(buffer, sizeof buffer));
    // File names are appended directly, so the separator must be there.
    if (!dataDirectory_.empty() && dataDirectory_.back() != '/') dataDirectory_ += '/';
  } else {
    dataDirectory_ = "./";
  }
}

DriverList::~DriverList() = default;

const DriverEntry* DriverList::Entry(int i) const {
  return i >= 0 && i < count_ ? entries_[static_cast<size_t>(i)].get() : nullptr;
}

EMM_PropertyPage* DriverList::Page(int i) const {
  return i >= 0 && i < count_ ? pages_[static_cast<size_t>(i)].get() : nullptr;
}

int DriverList::Discover() {
  QibClientId client = 0;
  if (!host_.mkClient || host_.mkClient("_MSGCONFIG", 1, 0, &client) != 0) {
    return kDiscoverNoClient;
  }
  if (host_.readVpiDefFile) host_.readVpiDefFile(client);
  int result = kDiscoverNoDriver;
  for (uint32_t slot = 0; slot < kMaxDrivers && host_.getVpiData; ++slot) {
    unsigned char record[QIB_VPI_DATA_SIZE] = {};
    record[0] = static_cast<unsigned char>(slot);
    if (host_.getVpiData(client, slot, record) != 0) continue;
    // Set before the kind is known: a host with unknown drivers alone gives kDiscoverOk and a
    // Count() of 0.
    result = kDiscoverOk;
    const std::string library =
        BoundedText(record, kLibraryOffset, QIB_VPI_DATA_SIZE - kLibraryOffset);
    int kind = -1;
    for (size_t k = 0; k < KnownDriverTable.size() && kind < 0; ++k) {
      if (library == KnownDriverTable[k].libraryName) kind = static_cast<int>(k);
    }
    if (kind < 0) continue;
    const KnownDriver& row = KnownDriverTable[static_cast<size_t>(kind)];
    const int driverNumber = static_cast<int>(slot) + 1;
    char fileName[32];
    std::snprintf(fileName, sizeof fileName, row.filePattern, driverNumber);
    try {
      entries_[static_cast<size_t>(count_)] = std::make_unique<DriverEntry>(
          std::string(row.libraryName), BoundedText(record, kTitleOffset, kTitleSize), driverNumber,
          fileName, kind, row.icon);
      // Counted after the allocation succeeded, so a failed entry leaves no gap and its place is
      // reused.
      ++count_;
    } catch (const std::bad_alloc&) {
      result = kDiscoverNoMemory;
    }
  }
  for (int i = 0; i < count_; ++i) {
    try {
      auto page = std::make_unique<EMM_PropertyPage>();
      page->SetFile(dataDirectory_, entries_[static_cast<size_t>(i)]->FileName());
      pages_[static_cast<size_t>(i)] = std::move(page);
    } catch (const std::bad_alloc&) {
      // The entry stays but its page remains null, so Page(i) can be null for a valid index.
      result = kDiscoverNoMemory;
    }
  }
  if (host_.rmClient) host_.rmClient(client);
  return result;
}

}  // namespace msgconfig
