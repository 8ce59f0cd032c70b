// Named ids of the EY2400 driver's catalogue messages, from its one table.
#pragma once

namespace ey24::msg {

enum Id : int {
#define MSG(id, name, enabled, text) name = id,
#include "ey24/message_catalogue.inc"
#undef MSG
};

}  // namespace ey24::msg
