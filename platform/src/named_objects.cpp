#include <map>
#include <mutex>
#include <typeindex>

#include "platform/sync.h"

namespace platform {
namespace {

struct Entry {
  std::type_index kind;
  std::weak_ptr<void> object;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry> entries;
};

// Holders may let go of objects during static destruction, so the registry outlives its
// holder unless no named object is left: then nothing can reach it any more, and freeing it
// keeps a library unload (dlclose) from leaking it.
struct RegistryHolder {
  Registry* registry = new Registry;
  ~RegistryHolder() {
    bool empty;
    {
      std::lock_guard lock(registry->mutex);
      empty = registry->entries.empty();
    }
    if (empty) delete registry;
  }
};

Registry& TheRegistry() {
  static RegistryHolder holder;
  return *holder.registry;
}

template <typename T, typename Make>
std::shared_ptr<T> OpenNamed(const std::string& name, bool* existed, Make make) {
  if (existed != nullptr) *existed = false;
  if (name.empty()) return std::shared_ptr<T>(make());
  Registry& registry = TheRegistry();
  // Declared before the lock: should it become the last holder, its release (which takes the
  // lock) runs after the lock is given back.
  std::shared_ptr<void> held;
  std::lock_guard lock(registry.mutex);
  auto found = registry.entries.find(name);
  if (found != registry.entries.end()) {
    if ((held = found->second.object.lock())) {
      if (found->second.kind != std::type_index(typeid(T))) return nullptr;
      if (existed != nullptr) *existed = true;
      return std::static_pointer_cast<T>(held);
    }
  }
  // The last holder's release frees the name, unless it has been taken anew meanwhile.
  std::shared_ptr<T> created(make(), [name](T* object) {
    delete object;
    Registry& r = TheRegistry();
    std::lock_guard relock(r.mutex);
    auto entry = r.entries.find(name);
    if (entry != r.entries.end() && entry->second.object.expired()) r.entries.erase(entry);
  });
  registry.entries.insert_or_assign(name, Entry{std::type_index(typeid(T)), created});
  return created;
}

}  // namespace

std::shared_ptr<Event> OpenEvent(const std::string& name, bool initiallySignalled, bool manualReset,
                                 bool* existed) {
  return OpenNamed<Event>(name, existed,
                          [&] { return new Event(initiallySignalled, manualReset); });
}

std::shared_ptr<TimedMutex> OpenMutex(const std::string& name, bool* existed) {
  return OpenNamed<TimedMutex>(name, existed, [] { return new TimedMutex; });
}

std::shared_ptr<Semaphore> OpenSemaphore(const std::string& name, long initialCount,
                                         long maximumCount, bool* existed) {
  return OpenNamed<Semaphore>(name, existed,
                              [&] { return new Semaphore(initialCount, maximumCount); });
}

}  // namespace platform
