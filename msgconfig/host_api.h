// The qibcore calls the tool makes, bound at run time so that start-up can be
// driven against a scripted host.
#pragma once

#include <cstdint>
#include <functional>

#include "qibcore.h"

namespace msgconfig {

struct HostApi {
  std::function<QibStatus(const char* name, int32_t a, int32_t b, QibClientId* id)> mkClient;
  std::function<QibStatus(QibClientId id)> readVpiDefFile;
  std::function<QibStatus(QibClientId id, uint32_t slot, void* record)> getVpiData;
  std::function<QibStatus(QibClientId id)> rmClient;
  std::function<QibStatus(int32_t which, char* buffer, uint32_t size)> getFilePathSufix;
};

// The real calls of libqibcore.
HostApi QibcoreHostApi();

}  // namespace msgconfig
