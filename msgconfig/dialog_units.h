// Templates are laid out in dialog units: a quarter of the average character
// width across, an eighth of the character height down.
#pragma once

#include <QFont>
#include <QRect>

namespace msgconfig {

QRect DialogUnitsToPixels(const QFont& font, const QRect& units);

}  // namespace msgconfig
