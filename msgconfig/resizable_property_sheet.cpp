/*
 * Adds resizing to the property sheet. The base class first lays out the natural size, which is
 * recorded here together with the page's rectangle. Each later resize derives the page geometry
 * from those two records and lets the anchors move the buttons and tab control. The size grip is
 * painted and hit-tested by the sheet itself.
 */
#include "resizable_property_sheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSizeGrip>
#include <QWindow>

#include "tool_resources.h"

namespace msgconfig {

CResizablePropertySheet::CResizablePropertySheet(int captionId, QWidget* owner, int selectPage)
    : CResizablePropertySheet(LoadToolString(captionId), owner, selectPage) {}

CResizablePropertySheet::CResizablePropertySheet(const QString& caption, QWidget* owner,
                                                 int selectPage)
    : PropertySheet(caption, owner, selectPage) {
  // Turns off QDialog's own grip, which would lie over the one drawn in paintEvent.
  setSizeGripEnabled(false);
}

bool CResizablePropertySheet::OnInitDialog() {
  PropertySheet::OnInitDialog();
  // Must follow the base call, as the finished layout is what gets measured; an empty
  // initialClient_ means that this has not happened yet.
  initialClient_ = rect();
  if (PropertyPage* page = ActivePage()) initialPage_ = page->geometry();
  for (SheetButton b : {SheetButton::kApply, SheetButton::kOk, SheetButton::kCancel}) {
    anchors_.AddAnchor(Button(b), AnchorRight | AnchorBottom);
  }
  anchors_.AddAnchor(GetTabControl(), AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
  // The natural size is the smallest the operator may drag the sheet to.
  setMinimumSize(initialClient_.size());
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  return true;
}

QRect CResizablePropertySheet::CurrentPageRect() const {
  // Top left stays fixed and the growth is added: a sheet widened from 400 to 450 moves the page's
  // right edge by 50.
  QRect r = initialPage_;
  r.setRight(r.right() + rect().right() - initialClient_.right());
  r.setBottom(r.bottom() + rect().bottom() - initialClient_.bottom());
  return r;
}

QRect CResizablePropertySheet::PageRect() const {
  return initialClient_.isEmpty() ? PropertySheet::PageRect() : CurrentPageRect();
}

void CResizablePropertySheet::OnSize() {
  // Repaints where the grip was last drawn, so no copy of it stays behind when the sheet grows.
  update(sizeGrip_);
  if (GetTabControl() == nullptr || initialClient_.isEmpty()) return;
  // Hidden pages are resized too, provided they are initialised; the others get their geometry in
  // SetActivePage.
  for (int i = 0; i < PageCount(); ++i) {
    PropertyPage* page = Page(i);
    if (page != nullptr && page->IsInitialised()) page->setGeometry(CurrentPageRect());
  }
  anchors_.ApplyAnchors(this);
}

QRect CResizablePropertySheet::GripRect() const {
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return QRect(width() - extent, height() - extent, extent, extent);
}

void CResizablePropertySheet::paintEvent(QPaintEvent* event) {
  PropertySheet::paintEvent(event);
  QPainter painter(this);
  QStyleOptionSizeGrip option;
  option.initFrom(this);
  option.rect = GripRect();
  option.corner = Qt::BottomRightCorner;
  style()->drawControl(QStyle::CE_SizeGrip, &option, &painter, this);
  sizeGrip_ = option.rect;
}

void CResizablePropertySheet::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && GripRect().contains(event->position().toPoint()) &&
      windowHandle() != nullptr) {
    // The window system takes over the drag from here, and the new sizes come back as resize
    // events.
    windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
    return;
  }
  PropertySheet::mousePressEvent(event);
}

}  // namespace msgconfig
