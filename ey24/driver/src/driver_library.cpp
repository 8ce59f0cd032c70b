#include "ey24/driver_library.h"

#include "frame/driver_library.h"
#include "qibcore.h"

namespace ey24 {

frame::MessageCatalogue& Catalogue() { return frame::LibraryOf<kDriverProfile>().catalogue; }

frame::InstanceBlocks& Blocks() { return frame::LibraryOf<kDriverProfile>().blocks; }

bool EndOrdered(DriverInstance& instance) {
  // Before its client exists an instance has no end order to wait for.
  if (!instance.clientMade.load()) return false;
  QibMessage message{};
  return QibWaitMsg(instance.clientId, &message, 1) == QIB_OK;
}

}  // namespace ey24
