// The EY2400 driver's message texts and load-time enable flags.
#pragma once

#include "frame/message_catalogue.h"

namespace ey24 {

inline constexpr int kMessageCount = 567;
extern const frame::CatalogueEntry kMessageCatalogue[kMessageCount];

}  // namespace ey24
