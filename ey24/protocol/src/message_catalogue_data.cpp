// EY2400 driver message texts and their enable flags at load, indexed by message id.
#include "ey24/message_catalogue_data.h"

namespace ey24 {
namespace {

constexpr int kRowIds[] = {
#define MSG(id, name, enabled, text) id,
#include "ey24/message_catalogue.inc"
#undef MSG
};

constexpr bool RowsInIdOrder() {
  for (int i = 0; i < kMessageCount; ++i)
    if (kRowIds[i] != i) return false;
  return true;
}
static_assert(RowsInIdOrder(), "catalogue rows must run 0, 1, 2, ... without gaps");

}  // namespace

const frame::CatalogueEntry kMessageCatalogue[kMessageCount] = {
#define MSG(id, name, enabled, text) {text, enabled},
#include "ey24/message_catalogue.inc"
#undef MSG
};

}  // namespace ey24
