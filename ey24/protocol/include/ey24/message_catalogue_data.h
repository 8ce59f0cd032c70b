// The EY2400 driver's message texts and load-time enable flags, indexed by message id.
#pragma once

#include "ey24/message_ids.h"
#include "frame/message_catalogue.h"

namespace ey24 {

inline constexpr auto kMessageCatalogue = frame::CatalogueTable({
#define MSG(id, name, enabled, text) {id, enabled, text},
#include "ey24/message_catalogue.inc"
#undef MSG
});
inline constexpr int kMessageCount = static_cast<int>(kMessageCatalogue.size());

inline const char* MessageText(int id) { return frame::EntryText(kMessageCatalogue, id); }

}  // namespace ey24
