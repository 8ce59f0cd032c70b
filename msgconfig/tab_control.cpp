/*
 * Draws a tab bar above a frame and converts between the control's size and the area left for
 * pages. The bar's size hint sets the split in layout and painting alike, so both agree.
 */
#include "tab_control.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>

namespace msgconfig {

TabControl::TabControl(QWidget* parent) : QWidget(parent), tabBar_(new QTabBar(this)) {
  tabBar_->setObjectName(QStringLiteral("tabBar"));
  tabBar_->setIconSize(QSize(16, 16));
  tabBar_->setExpanding(false);
  tabBar_->setUsesScrollButtons(true);
  tabBar_->setDrawBase(false);
}

QRect TabControl::DisplayRect() const {
  const int top = tabBar_->sizeHint().height();
  return QRect(kBorder, top + kBorder, qMax(0, width() - 2 * kBorder),
               qMax(0, height() - top - 2 * kBorder));
}

// Inverse of DisplayRect. With a bar 24 high, a 200 x 100 display needs 204 x 128, and DisplayRect
// then returns 200 x 100 at (2, 26).
QSize TabControl::SizeForDisplay(const QSize& display) const {
  return QSize(display.width() + 2 * kBorder,
               display.height() + tabBar_->sizeHint().height() + 2 * kBorder);
}

void TabControl::resizeEvent(QResizeEvent*) {
  // No layout manages the bar, so it has to be stretched by hand.
  tabBar_->setGeometry(0, 0, width(), tabBar_->sizeHint().height());
}

void TabControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionTabWidgetFrame option;
  option.initFrom(this);
  option.rect =
      QRect(0, tabBar_->sizeHint().height(), width(), height() - tabBar_->sizeHint().height());
  option.shape = QTabBar::RoundedNorth;
  option.tabBarSize = tabBar_->sizeHint();
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

}  // namespace msgconfig
