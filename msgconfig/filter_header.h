// A list header with a filter field under every column. A change of a field
// is reported once the operator has stopped typing for the change delay.
#pragma once

#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <vector>

namespace msgconfig {

class FilterHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit FilterHeader(QWidget* parent = nullptr);

  void SetFilterBar(bool on);
  bool HasFilterBar() const { return filterBar_; }
  void SetFilterChangeTimeout(int milliseconds);
  int FilterChangeTimeout() const { return timeout_; }
  QString FilterText(int column) const;
  QLineEdit* FilterField(int column) const;
  QSize sizeHint() const override;

 signals:
  void FilterChanged(int column);

 protected:
  void updateGeometries() override;

 private:
  void EnsureFields();
  void PlaceFields();
  int FieldHeight() const;

  bool filterBar_ = false;
  int timeout_ = 1000;
  std::vector<QLineEdit*> fields_;
  std::vector<QTimer*> timers_;
};

}  // namespace msgconfig
