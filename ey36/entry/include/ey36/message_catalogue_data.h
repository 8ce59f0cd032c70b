// The EY3600 driver's message texts and load-time enable flags.
#pragma once

#include "frame/message_catalogue.h"

namespace ey36 {

inline constexpr int kMessageCount = 667;
extern const frame::CatalogueEntry kMessageCatalogue[kMessageCount];

}  // namespace ey36
