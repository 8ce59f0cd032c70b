// The EY3600 driver's message texts and load-time enable flags.
#pragma once

#include "frame/message_catalogue.h"

namespace ey36 {

inline constexpr int kMessageCount = 667;
extern const frame::CatalogueEntry kMessageCatalogue[kMessageCount];

// The format text of a message id, nullptr outside the catalogue; fits
// testing_support::RecordingReporter's FormatOf.
inline const char* MessageText(int id) {
  return id >= 0 && id < kMessageCount ? kMessageCatalogue[id].text : nullptr;
}

}  // namespace ey36
