/*
 * Maps resource numbers to texts and to images painted on demand, so no image files are needed.
 * Each call builds a new result and nothing is cached. The image functions use QPixmap and
 * therefore need a running QGuiApplication.
 */
#include "tool_resources.h"

#include <QPainter>

namespace msgconfig {

QString LoadToolString(int id) {
  switch (id) {
    case kStringCaption:
      return QStringLiteral("EMM - Error Message Management");
    case kStringId:
      return QStringLiteral("Id");
    case kStringMessage:
      return QStringLiteral("Message");
    case kStringCannotRead:
      // The placeholders are printf-style, not Qt's %1; whoever shows the text must fill them in
      // this order, a string and then an integer.
      return QStringLiteral("Unable to get data from %s: error %d");
    case kStringCannotSave:
      return QStringLiteral("Unable to save data into %s: error %d");
    case kStringAll:
      return QStringLiteral("All");
    case kStringSelected:
      return QStringLiteral("Selected");
    case kStringUnselected:
      return QStringLiteral("Unselected");
    case kStringHostNotRunning:
      return QStringLiteral("ERROR: %s is not running.");
    case kStringNoEmmFile:
      return QStringLiteral("ERROR: No EMM file found");
    case kStringLoadError:
      return QStringLiteral("Error while loading configuration");
    default:
      // An unknown number gives a null string rather than an error.
      return QString();
  }
}

QIcon LoadToolIcon(int id) {
  QString label;
  QColor colour;
  switch (id) {
    case kIconApplication:
      label = QStringLiteral("EMM");
      colour = QColor(0x2e, 0x5c, 0x8a);
      break;
    case kIconEy36:
      label = QStringLiteral("36");
      colour = QColor(0x1f, 0x7a, 0x3d);
      break;
    case kIconEy24Drv:
      label = QStringLiteral("24");
      colour = QColor(0x8a, 0x5a, 0x1f);
      break;
    case kIconEy24:
      label = QStringLiteral("2N");
      colour = QColor(0x7a, 0x1f, 0x5c);
      break;
    default:
      return QIcon();
  }
  QPixmap pixmap(48, 48);
  // A new pixmap has undefined contents; the fill keeps the corners outside the rounded square
  // clear.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(colour);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
  QFont font = painter.font();
  font.setBold(true);
  // Three letters need the smaller type to fit: "EMM" gets 15 pixels, "36" gets 22.
  font.setPixelSize(label.size() > 2 ? 15 : 22);
  painter.setFont(font);
  // The pen was switched off for the square's outline, and text is drawn with the pen, so it must
  // be set again.
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, label);
  // Painting has to end before the pixmap is handed on, as a device should not be copied while a
  // painter is active on it.
  painter.end();
  return QIcon(pixmap);
}

QPixmap LoadToolBitmap(int id) {
  if (id != kBitmapLogo) return QPixmap();
  QPixmap pixmap(97, 25);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x2e, 0x5c, 0x8a));
  painter.setPen(Qt::NoPen);
  painter.drawRect(0, 0, 25, 25);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(14);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, 25, 25), Qt::AlignCenter, QStringLiteral("E"));
  painter.setPen(QColor(0x2e, 0x5c, 0x8a));
  // The text starts 4 pixels right of the 25-pixel square and its box ends at 29 + 68 = 97, the
  // full width.
  painter.drawText(QRect(29, 0, 68, 25), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("EMM"));
  painter.end();
  return pixmap;
}

}  // namespace msgconfig
