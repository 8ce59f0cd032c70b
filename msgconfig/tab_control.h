// The sheet's tab control: one row of tabs over a framed display area in which
// the pages lie.
#pragma once

#include <QTabBar>
#include <QWidget>

namespace msgconfig {

class TabControl : public QWidget {
  Q_OBJECT
 public:
  explicit TabControl(QWidget* parent);
  QTabBar* TabBar() const { return tabBar_; }
  // The display area in the tab control's coordinates.
  QRect DisplayRect() const;
  // The size of the whole control for a display area of the given size.
  QSize SizeForDisplay(const QSize& display) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kBorder = 2;
  QTabBar* tabBar_;
};

}  // namespace msgconfig
