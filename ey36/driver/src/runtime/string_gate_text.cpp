// Apart from the instance's headers: the tag store and the read records both name a kNoBit.
#include "ey36/station_tag_store.h"
#include "string_gate_text.h"

namespace ey36 {

bool StoreStringGateText(const HostEnv& env, const char* address, const char* text) {
  return StoreStrInStringTag(env, address, text);
}

}  // namespace ey36
