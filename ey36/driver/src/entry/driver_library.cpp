/*
 * Holds the catalogue and instance blocks that the whole driver shares, each built on first use,
 * and ties an instance's alarm word to its host tag.
 */
#include "ey36/driver_library.h"

#include "ey36/message_catalogue_data.h"
#include "ey36/message_ids.h"
#include "qibcore.h"

namespace ey36 {

frame::MessageCatalogue& Catalogue() {
  static frame::MessageCatalogue catalogue(kMessageCatalogue, &QibErr);
  return catalogue;
}

frame::InstanceBlocks& Blocks() {
  static frame::InstanceBlocks blocks;
  return blocks;
}

uint16_t AlarmDriverNumber(const DriverInstance& instance) {
  return instance.incomingCall ? instance.masterDriverNumber : instance.driverNumber;
}

void BindAlarmWord(DriverInstance& instance, frame::AlarmWord::Reaction reaction) {
  DriverInstance* self = &instance;
  // The lambda keeps a pointer to the instance and reads its fields at each write, so a change of
  // incomingCall redirects the next alarm. The instance must therefore not move.
  instance.alarmWord.SetWriter([self](uint32_t word) {
    frame::ErrCodeTag tag{self->clientId, AlarmDriverNumber(*self), self->profile.alarmTagNotFound,
                          self->profile.alarmTagNotUpdated};
    return frame::WriteToErrCodeTag(tag, word, Catalogue());
  });
  instance.alarmWord.SetReaction(0x2, std::move(reaction));
}

}  // namespace ey36
