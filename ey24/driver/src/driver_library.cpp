#include "ey24/driver_library.h"

#include "ey24/message_catalogue_data.h"
#include "ey24/message_ids.h"
#include "qibcore.h"

namespace ey24 {

frame::MessageCatalogue& Catalogue() {
  static frame::MessageCatalogue catalogue(kMessageCatalogue, &QibErr);
  return catalogue;
}

frame::InstanceBlocks& Blocks() {
  static frame::InstanceBlocks blocks;
  return blocks;
}

void BindAlarmWord(DriverInstance& instance) {
  DriverInstance* self = &instance;
  instance.alarmWord.SetWriter([self](uint32_t word) {
    frame::ErrCodeTag tag{self->clientId, static_cast<uint32_t>(self->driverNumber),
                          self->profile.alarmTagNotFound, self->profile.alarmTagNotUpdated};
    return frame::WriteToErrCodeTag(tag, word, Catalogue());
  });
}

bool EndOrdered(DriverInstance& instance) {
  // Before its client exists an instance has no end order to wait for.
  if (!instance.clientMade.load()) return false;
  QibMessage message{};
  return QibWaitMsg(instance.clientId, &message, 1) == QIB_OK;
}

}  // namespace ey24
