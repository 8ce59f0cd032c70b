// A tabbed property sheet: pages, OK, Cancel and Apply, run modally. The
// controls are placed by hand so that derived sheets can move them.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <vector>

#include "property_page.h"
#include "tab_control.h"

namespace msgconfig {

enum class SheetButton { kOk, kCancel, kApply };

class PropertySheet : public QDialog {
  Q_OBJECT
 public:
  PropertySheet(const QString& caption, QWidget* owner = nullptr, int selectPage = 0);
  // Pages belong to their creator and outlive the sheet.
  ~PropertySheet() override;

  void AddPage(PropertyPage* page);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* Page(int index) const;
  int ActiveIndex() const { return active_; }
  PropertyPage* ActivePage() const { return Page(active_); }
  bool SetActivePage(int index);
  TabControl* GetTabControl() const { return tabControl_; }
  QPushButton* Button(SheetButton which) const;
  int DoModal() { return exec(); }
  void setVisible(bool visible) override;

 protected:
  // After the window exists, before the dialog initialisation.
  virtual void OnCreate() {}
  // Lays out the tab control, the pages and the buttons at the natural size
  // and shows the first page.
  virtual bool OnInitDialog();
  virtual void OnSize() {}
  // Where the active page lies, in the sheet's coordinates.
  virtual QRect PageRect() const;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyPages();
  void UpdateApplyButton();

  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  int selectPage_;
  bool dialogInitialised_ = false;
  TabControl* tabControl_ = nullptr;
  QPushButton* ok_;
  QPushButton* cancel_;
  QPushButton* apply_;
};

}  // namespace msgconfig
