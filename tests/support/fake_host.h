// A scripted host for discovery: definitions with titles and library names.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host_api.h"

namespace msgconfig_test {

struct FakeSlot {
  std::string title;
  std::string library;
};

// The callables from Api() capture this, so the FakeHost must outlive them and stay at its
// address; fields changed afterwards affect later answers.
class FakeHost {
 public:
  std::map<uint32_t, FakeSlot> definitions;
  QibStatus mkClientResult = QIB_OK;
  QibStatus dataDirectoryResult = QIB_OK;
  std::string dataDirectory = "/data/dir/";
  std::vector<std::string> clientNames;
  int removed = 0;
  bool definitionsRead = false;
  // Raw record bytes for one slot, for records without end marks.
  std::map<uint32_t, std::vector<unsigned char>> rawRecords;

  msgconfig::HostApi Api() {
    msgconfig::HostApi api;
    api.mkClient = [this](const char* name, int32_t, int32_t, QibClientId* id) {
      clientNames.push_back(name);
      if (mkClientResult != QIB_OK) return mkClientResult;
      *id = 7;
      return QibStatus{QIB_OK};
    };
    api.readVpiDefFile = [this](QibClientId id) {
      definitionsRead = id == 7;
      return QibStatus{QIB_OK};
    };
    api.getVpiData = [this](QibClientId id, uint32_t slot, void* record) {
      auto* bytes = static_cast<unsigned char*>(record);
      // The caller puts the slot number in the record's first byte before the call; a mismatch is
      // refused before either map is searched.
      if (id != 7 || bytes[0] != slot) return QibStatus{QIB_ERR_BAD_ARGUMENT};
      if (auto raw = rawRecords.find(slot); raw != rawRecords.end()) {
        // Copies a fixed length, so a raw entry must hold at least QIB_VPI_DATA_SIZE - 4 bytes.
        std::memcpy(bytes + 4, raw->second.data(), QIB_VPI_DATA_SIZE - 4);
        return QibStatus{QIB_OK};
      }
      auto it = definitions.find(slot);
      if (it == definitions.end()) return QibStatus{QIB_ERR_NOT_FOUND};
      // The title goes to bytes 4 to 18, the library to 20 to 158. strncpy adds no terminator to
      // text that fills its limit, so bytes 19 and 159 keep what the caller left there.
      std::strncpy(reinterpret_cast<char*>(bytes + 4), it->second.title.c_str(), 15);
      std::strncpy(reinterpret_cast<char*>(bytes + 20), it->second.library.c_str(), 139);
      return QibStatus{QIB_OK};
    };
    api.rmClient = [this](QibClientId id) {
      if (id == 7) ++removed;
      return QibStatus{QIB_OK};
    };
    api.getFilePathSufix = [this](int32_t which, char* buffer, uint32_t size) {
      // A dataDirectoryResult other than QIB_OK comes out as QIB_ERR_IO, not as the value set.
      if (which != 4 || dataDirectoryResult != QIB_OK) return QibStatus{QIB_ERR_IO};
      std::strncpy(buffer, dataDirectory.c_str(), size - 1);
      return QibStatus{QIB_OK};
    };
    return api;
  }
};

}  // namespace msgconfig_test
