// Everything discovery creates: the configured instances and their pages.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "driver_entry.h"
#include "host_api.h"

namespace msgconfig {

class EMM_PropertyPage;

enum DiscoverResult : int {
  kDiscoverOk = 0,
  kDiscoverNoDriver = 1,
  kDiscoverNoMemory = 11,
  kDiscoverNoClient = 12,
};

inline constexpr int kMaxDrivers = 32;
inline constexpr size_t kPathSize = 260;

class DriverList {
 public:
  // Asks the host for the data directory; "./" when it cannot be had.
  explicit DriverList(const HostApi& host);
  ~DriverList();
  DriverList(const DriverList&) = delete;
  DriverList& operator=(const DriverList&) = delete;

  int Discover();

  const std::string& DataDirectory() const { return dataDirectory_; }
  int Count() const { return count_; }
  const DriverEntry* Entry(int i) const;
  EMM_PropertyPage* Page(int i) const;

 private:
  const HostApi& host_;
  std::string dataDirectory_;
  int count_ = 0;
  std::array<std::unique_ptr<DriverEntry>, kMaxDrivers> entries_;
  std::array<std::unique_ptr<EMM_PropertyPage>, kMaxDrivers> pages_;
};

}  // namespace msgconfig
