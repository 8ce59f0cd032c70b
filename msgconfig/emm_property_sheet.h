// The tool's sheet: an icon and the instance title on every tab; opens at
// 700 x 500 pixels, centred.
#pragma once

#include <QIcon>
#include <QString>
#include <vector>

#include "resizable_property_sheet.h"

namespace msgconfig {

class EMM_PropertySheet : public CResizablePropertySheet {
  Q_OBJECT
 public:
  // icons and titles belong to the caller and must outlive the sheet.
  EMM_PropertySheet(int pageCount, const int* icons, const QString* titles, int captionId,
                    QWidget* owner = nullptr, int selectPage = 0);

  const std::vector<QIcon>& ImageList() const { return imageList_; }

 protected:
  void OnCreate() override;
  bool OnInitDialog() override;

 private:
  int pageCount_;
  const int* icons_;
  const QString* titles_;
  std::vector<QIcon> imageList_;
  bool tabsPrepared_ = false;
};

}  // namespace msgconfig
