/*
 * Sets up the tool's sheet: OnCreate adds the window buttons and the icon, and OnInitDialog, after
 * the base class has run, dresses the tabs and centres the window. The tabs are prepared once,
 * while size and position are set on every call.
 */
#include "emm_property_sheet.h"

#include <QGuiApplication>
#include <QScreen>

#include "tool_resources.h"

namespace msgconfig {

EMM_PropertySheet::EMM_PropertySheet(int pageCount, const int* icons, const QString* titles,
                                     int captionId, QWidget* owner, int selectPage)
    : CResizablePropertySheet(captionId, owner, selectPage),
      pageCount_(pageCount),
      icons_(icons),
      titles_(titles) {}

void EMM_PropertySheet::OnCreate() {
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowIcon(LoadToolIcon(kIconApplication));
}

bool EMM_PropertySheet::OnInitDialog() {
  const bool result = CResizablePropertySheet::OnInitDialog();
  if (!tabsPrepared_) {
    tabsPrepared_ = true;
    // The arrays are described by pageCount_ and the tabs by PageCount(), so the smaller count
    // bounds the loop.
    const int count = qMin(pageCount_, PageCount());
    imageList_.reserve(static_cast<size_t>(qMax(0, count)));
    QTabBar* tabs = GetTabControl()->TabBar();
    for (int i = 0; i < count; ++i) {
      // Icon 0 skips the tab entirely, so its title stays unchanged too.
      if (icons_ == nullptr || icons_[i] == 0) continue;
      imageList_.push_back(QIcon(LoadToolIcon(icons_[i]).pixmap(16, 16)));
      if (titles_ != nullptr) tabs->setTabText(i, titles_[i]);
      tabs->setTabIcon(i, imageList_.back());
    }
  }
  resize(qMax(700, minimumWidth()), qMax(500, minimumHeight()));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  return result;
}

}  // namespace msgconfig
