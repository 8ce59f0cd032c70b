/*
 * Hands out client ids and lets threads block until something happens to their client. Posting
 * calls and removal change the client's state under the one mutex, then wake all waiters through
 * the one condition variable, and each waiter looks again at its own client. A wait holds a shared
 * pointer to its client, so the record outlives its slot and the wait can still see that it was
 * removed.
 */
#include "client_registry.hpp"

#include "platform/clock.h"

namespace qibcore {

namespace {
constexpr unsigned kIdCount = 256;  // ids 1..255; 0 is never a client
}

// The size test also covers the empty table before the first Make and after Clear.
std::shared_ptr<ClientRegistry::Client> ClientRegistry::Lookup(QibClientId id) const {
  if (id == 0 || id >= clients_.size()) return nullptr;
  return clients_[id];
}

QibStatus ClientRegistry::Make(const char* name, uint32_t driverNumber, QibClientId* id) {
  if (name == nullptr || id == nullptr) return QIB_ERR_BAD_ARGUMENT;
  std::lock_guard lock(mutex_);
  // Needed on the first call and again after Clear, which empties the table.
  if (clients_.size() < kIdCount) clients_.resize(kIdCount);
  // Ids go round before one is reused, so a late wait of a removed client
  // does not land on a new one.
  for (unsigned tries = 0; tries < kIdCount - 1; ++tries) {
    const unsigned candidate = nextId_;
    // After 255 the search wraps to 1, skipping 0.
    nextId_ = nextId_ + 1 >= kIdCount ? 1 : nextId_ + 1;
    if (clients_[candidate]) continue;
    auto client = std::make_shared<Client>();
    client->id = static_cast<QibClientId>(candidate);
    client->name = name;
    client->driverNumber = driverNumber;
    clients_[candidate] = client;
    *id = client->id;
    return QIB_OK;
  }
  // All 255 ids were tried and are in use.
  return QIB_ERR_FULL;
}

QibStatus ClientRegistry::Remove(QibClientId id) {
  {
    std::lock_guard lock(mutex_);
    auto client = Lookup(id);
    if (!client) return QIB_ERR_BAD_CLIENT;
    // A wait in progress no longer looks at the table, so this flag is how it learns of the
    // removal.
    client->removed = true;
    clients_[id].reset();
  }
  changed_.notify_all();
  return QIB_OK;
}

QibStatus ClientRegistry::Wait(QibClientId id, QibMessage* msg, uint32_t waitMs) {
  // A null msg accepts no parse completion, which is why the branch below may write to msg without
  // a check.
  const uint32_t accept = msg != nullptr ? msg->accept : 0;
  // on the driver clock, so that tests that compress time compress these waits too
  const int64_t deadline = platform::DeadlineAfterMs(waitMs);
  std::unique_lock lock(mutex_);
  auto client = Lookup(id);
  if (!client) return QIB_ERR_BAD_CLIENT;
  for (;;) {
    if (client->removed) return QIB_ERR_BAD_CLIENT;
    // The flag is not cleared, so later waits return the end too, and it goes ahead of parse
    // completions still queued.
    if (client->endPosted) {
      if (msg != nullptr) {
        msg->kind = QIB_MSG_END;
        msg->status = 0;
        msg->code = 0;
        msg->driverNumber = client->driverNumber;
      }
      return QIB_OK;
    }
    if ((accept & QIB_MSG_PARSE_COMPLETED) != 0 && !client->parseCompletions.empty()) {
      msg->kind = QIB_MSG_PARSE_COMPLETED;
      msg->status = QIB_STATUS_PARSE;
      msg->code = QIB_CODE_PARSE_COMPLETED;
      msg->driverNumber = client->parseCompletions.front();
      client->parseCompletions.pop_front();
      return QIB_OK;
    }
    // Tested after the messages, so one that is already there is delivered even when the time is
    // up.
    if (platform::RemainingMs(deadline) == 0) return QIB_ERR_NO_MESSAGE;
    // The wake-up may come early or concern another client, so the loop checks everything again.
    changed_.wait_until(lock, platform::NextWakeUp(deadline));
  }
}

bool ClientRegistry::PostEnd(QibClientId id) {
  {
    std::lock_guard lock(mutex_);
    auto client = Lookup(id);
    if (!client) return false;
    client->endPosted = true;
  }
  changed_.notify_all();
  return true;
}

bool ClientRegistry::PostParseCompleted(QibClientId id, uint32_t driverNumber) {
  {
    std::lock_guard lock(mutex_);
    auto client = Lookup(id);
    if (!client) return false;
    client->parseCompletions.push_back(driverNumber);
  }
  changed_.notify_all();
  return true;
}

// Make does not refuse a name already in use; among equal names the lowest id is returned.
std::optional<QibClientId> ClientRegistry::Find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& client : clients_)
    if (client && client->name == name) return client->id;
  return std::nullopt;
}

std::vector<qibhost::ClientInfo> ClientRegistry::List() const {
  std::lock_guard lock(mutex_);
  std::vector<qibhost::ClientInfo> list;
  for (const auto& client : clients_)
    if (client) list.push_back({client->id, client->name, client->driverNumber, client->endPosted});
  return list;
}

bool ClientRegistry::Exists(QibClientId id) const {
  std::lock_guard lock(mutex_);
  return Lookup(id) != nullptr;
}

void ClientRegistry::Clear() {
  {
    std::lock_guard lock(mutex_);
    // Marked before the table is dropped, so that blocked waits end with QIB_ERR_BAD_CLIENT.
    for (auto& client : clients_)
      if (client) client->removed = true;
    clients_.clear();
    nextId_ = 1;
  }
  changed_.notify_all();
}

}  // namespace qibcore
