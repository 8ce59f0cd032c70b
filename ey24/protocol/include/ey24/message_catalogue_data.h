// The EY2400 driver's message texts and load-time enable flags.
#pragma once

#include "ey24/message_ids.h"
#include "frame/message_catalogue.h"

namespace ey24 {

inline constexpr int kMessageCount = 0
#define MSG(id, name, enabled, text) +1
#include "ey24/message_catalogue.inc"
#undef MSG
    ;
extern const frame::CatalogueEntry kMessageCatalogue[kMessageCount];

// The format text of a message id, nullptr outside the catalogue; fits
// testing_support::RecordingReporter's FormatOf.
inline const char* MessageText(int id) {
  return id >= 0 && id < kMessageCount ? kMessageCatalogue[id].text : nullptr;
}

}  // namespace ey24
