// Named ids of the EY3600 driver's catalogue messages, from its one table.
#pragma once

namespace ey36::msg {

enum Id : int {
#define MSG(id, name, enabled, text) name = id,
#include "ey36/message_catalogue.inc"
#undef MSG
};

}  // namespace ey36::msg
