#include "message_list.h"

namespace msgconfig {

MessageList::MessageList(QWidget* parent) : QTreeWidget(parent), header_(new FilterHeader(this)) {
  setHeader(header_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSortingEnabled(false);
  // Sorting is ours, on header clicks; turning the view's own off made them inert.
  header_->setSectionsClickable(true);
  setAllColumnsShowFocus(true);
}

void MessageList::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  emit Resized();
}

void MessageList::scrollContentsBy(int dx, int dy) {
  QTreeWidget::scrollContentsBy(dx, dy);
  if (dx != 0) header_->viewport()->update();
}

bool MessageItem::operator<(const QTreeWidgetItem& other) const {
  if (other.type() != UserType) return QTreeWidgetItem::operator<(other);
  const EmmMessage& a = *message_;
  const EmmMessage& b = static_cast<const MessageItem&>(other).Message();
  const auto* list = static_cast<const MessageList*>(treeWidget());
  // Texts compare as unsigned bytes, a prefix first.
  if (list != nullptr && list->SortColumn() == 1) return a.Text() < b.Text();
  return a.Id() < b.Id();
}

}  // namespace msgconfig
