/*
 * Puts a line edit under each header section and reports edits after a pause. Each text change
 * restarts the field's single-shot timer, whose timeout emits FilterChanged with the column; the
 * listener then fetches the text through FilterText. fields_ and timers_ grow together, indexed by
 * column, and do not shrink when columns go away.
 */
#include "filter_header.h"

namespace msgconfig {

FilterHeader::FilterHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setStretchLastSection(false);
  connect(this, &QHeaderView::sectionResized, this, [this] { PlaceFields(); });
  connect(this, &QHeaderView::sectionCountChanged, this, [this] {
    EnsureFields();
    PlaceFields();
  });
}

void FilterHeader::SetFilterBar(bool on) {
  filterBar_ = on;
  EnsureFields();
  // The bottom margin reserves the strip in which PlaceFields lays out the fields, just below the
  // viewport.
  setViewportMargins(0, 0, 0, on ? FieldHeight() : 0);
  for (QLineEdit* field : fields_) field->setVisible(on);
  updateGeometry();
  PlaceFields();
}

void FilterHeader::SetFilterChangeTimeout(int milliseconds) {
  timeout_ = milliseconds;
  for (QTimer* timer : timers_) timer->setInterval(milliseconds);
}

QString FilterHeader::FilterText(int column) const {
  QLineEdit* field = FilterField(column);
  return field != nullptr ? field->text() : QString();
}

QLineEdit* FilterHeader::FilterField(int column) const {
  return column >= 0 && column < static_cast<int>(fields_.size())
             ? fields_[static_cast<size_t>(column)]
             : nullptr;
}

int FilterHeader::FieldHeight() const {
  // Before the first field exists, a temporary line edit supplies the height.
  return fields_.empty() ? QLineEdit().sizeHint().height() : fields_.front()->sizeHint().height();
}

QSize FilterHeader::sizeHint() const {
  QSize hint = QHeaderView::sizeHint();
  if (filterBar_) hint.rheight() += FieldHeight();
  return hint;
}

void FilterHeader::updateGeometries() {
  QHeaderView::updateGeometries();
  PlaceFields();
}

void FilterHeader::EnsureFields() {
  while (static_cast<int>(fields_.size()) < count()) {
    const int column = static_cast<int>(fields_.size());
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("filter%1").arg(column));
    field->setVisible(filterBar_);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(timeout_);
    // Starting a running timer begins the delay anew: at 1000 ms, edits at 0 and 600 ms give one
    // signal at about 1600 ms.
    connect(field, &QLineEdit::textChanged, timer, qOverload<>(&QTimer::start));
    connect(timer, &QTimer::timeout, this, [this, column] { emit FilterChanged(column); });
    fields_.push_back(field);
    timers_.push_back(timer);
  }
}

void FilterHeader::PlaceFields() {
  if (!filterBar_) return;
  const int height = FieldHeight();
  // QRect's bottom() is the last row inside: a viewport at 0 with height 20 has bottom 19, so the
  // fields start at 20.
  const int top = viewport()->geometry().bottom() + 1;
  for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
    QLineEdit* field = fields_[static_cast<size_t>(i)];
    if (i >= count() || isSectionHidden(i)) {
      field->hide();
      continue;
    }
    field->setGeometry(sectionViewportPosition(i) + viewport()->geometry().left(), top,
                       sectionSize(i), height);
    field->show();
  }
}

}  // namespace msgconfig
