// The list of messages: a check box and the id in the first column, the text
// in the second; rows are sorted by the messages they show.
#pragma once

#include <QTreeWidget>

#include "emm_message.h"
#include "filter_header.h"

namespace msgconfig {

class MessageList : public QTreeWidget {
  Q_OBJECT
 public:
  explicit MessageList(QWidget* parent = nullptr);
  FilterHeader* Header() const { return header_; }
  int SortColumn() const { return sortColumn_; }
  void SetSortColumn(int column) { sortColumn_ = column; }

 signals:
  void Resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  FilterHeader* header_;
  int sortColumn_ = 0;
};

// A row, linked to the message it shows by the message's index.
class MessageItem : public QTreeWidgetItem {
 public:
  MessageItem(const EmmMessage* message, int index)
      : QTreeWidgetItem(UserType), message_(message), index_(index) {}
  int Index() const { return index_; }
  const EmmMessage& Message() const { return *message_; }
  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  const EmmMessage* message_;
  int index_;
};

}  // namespace msgconfig
