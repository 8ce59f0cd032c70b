// The tool's string table, icons and logo, by resource number.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace msgconfig {

enum ToolString : int {
  kStringCaption = 1,
  kStringId = 2,
  kStringMessage = 3,
  kStringCannotRead = 4,
  kStringCannotSave = 5,
  kStringAll = 6,
  kStringSelected = 7,
  kStringUnselected = 8,
  kStringHostNotRunning = 9,
  kStringNoEmmFile = 10,
  kStringLoadError = 11,
};

enum ToolImage : int {
  kIconApplication = 130,
  kIconEy36 = 132,
  kIconEy24Drv = 133,
  kIconEy24 = 134,
  kBitmapLogo = 136,
};

QString LoadToolString(int id);
// A 48 x 48 icon; an empty icon for an unknown number.
QIcon LoadToolIcon(int id);
// The 97 x 25 logo.
QPixmap LoadToolBitmap(int id);

}  // namespace msgconfig
