// The runtime's clients and their messages. The end order is sticky; a
// parse completion is taken by exactly one wait that accepts it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qibcore.h"
#include "qibcore_host.hpp"

namespace qibcore {

class ClientRegistry {
 public:
  QibStatus Make(const char* name, uint32_t driverNumber, QibClientId* id);
  QibStatus Remove(QibClientId id);
  QibStatus Wait(QibClientId id, QibMessage* msg, uint32_t waitMs);

  bool PostEnd(QibClientId id);
  bool PostParseCompleted(QibClientId id, uint32_t driverNumber);
  std::optional<QibClientId> Find(std::string_view name) const;
  std::vector<qibhost::ClientInfo> List() const;
  bool Exists(QibClientId id) const;
  void Clear();

 private:
  struct Client {
    QibClientId id = 0;
    std::string name;
    uint32_t driverNumber = 0;
    bool endPosted = false;
    bool removed = false;
    std::deque<uint32_t> parseCompletions;  // driver numbers
  };

  std::shared_ptr<Client> Lookup(QibClientId id) const;  // caller holds mutex_

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Client>> clients_;  // index = id, 0 unused
  unsigned nextId_ = 1;
};

}  // namespace qibcore
