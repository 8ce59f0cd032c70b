// A property sheet the operator can resize: buttons, tabs and pages follow
// the border, and it never gets smaller than its natural size.
#pragma once

#include "anchor_layout.h"
#include "property_sheet.h"

namespace msgconfig {

class CResizablePropertySheet : public PropertySheet {
  Q_OBJECT
 public:
  CResizablePropertySheet(int captionId, QWidget* owner = nullptr, int selectPage = 0);
  CResizablePropertySheet(const QString& caption, QWidget* owner = nullptr, int selectPage = 0);

  QRect InitialClientRect() const { return initialClient_; }
  QRect InitialPageRect() const { return initialPage_; }
  QRect SizeGripRect() const { return sizeGrip_; }
  QRect CurrentPageRect() const;

 protected:
  bool OnInitDialog() override;
  void OnSize() override;
  QRect PageRect() const override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRect GripRect() const;

  AnchorLayout anchors_;
  QRect initialClient_;
  QRect initialPage_;
  QRect sizeGrip_;
};

}  // namespace msgconfig
