/*
 * Binds each HostApi member to its qibcore function without calling any of them.
 */
#include "host_api.h"

namespace msgconfig {

HostApi QibcoreHostApi() {
  HostApi api;
  api.mkClient = QibMkClient;
  api.readVpiDefFile = QibQib2ReadVpiDefFile;
  api.getVpiData = QibQib2GetVpiData;
  api.rmClient = QibRmClient;
  api.getFilePathSufix = QibGetFilePathSufix;
  return api;
}

}  // namespace msgconfig
