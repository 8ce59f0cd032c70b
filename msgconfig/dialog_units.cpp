/*
 * Scales a dialog template rectangle to pixels using the measurements of the given font.
 */
#include "dialog_units.h"

#include <QFontMetrics>

namespace msgconfig {

QRect DialogUnitsToPixels(const QFont& font, const QRect& units) {
  const QFontMetrics metrics(font);
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Average over 52 letters, rounded to nearest: an advance of 390 gives 15, then 8.
  const int baseX = qMax(1, (metrics.horizontalAdvance(sample) / 26 + 1) / 2);
  const int baseY = qMax(1, metrics.height());
  auto x = [&](int v) { return v * baseX / 4; };
  auto y = [&](int v) { return v * baseY / 8; };
  return QRect(x(units.left()), y(units.top()), x(units.width()), y(units.height()));
}

}  // namespace msgconfig
