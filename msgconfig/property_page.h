// A page of the property sheet: initialised when first shown, asked to apply
// when the operator presses OK or Apply.
#pragma once

#include <QSize>
#include <QWidget>

namespace msgconfig {

class PropertyPage : public QWidget {
  Q_OBJECT
 public:
  // templateUnits: the page's size in dialog units.
  explicit PropertyPage(const QSize& templateUnits, QWidget* parent = nullptr);

  QSize TemplateSize() const { return templateSize_; }
  bool IsInitialised() const { return initialised_; }
  bool IsModified() const { return modified_; }
  void SetModified(bool modified = true);
  // The page keeps itself out of sight, even when its tab is active.
  bool IsHiddenByPage() const { return hiddenByPage_; }

  // Runs OnInitDialog the first time only.
  void Initialise();
  virtual bool OnApply();

 signals:
  void ModifiedChanged(bool modified);

 protected:
  virtual bool OnInitDialog() { return true; }
  void HidePage();

 private:
  QSize templateSize_;
  bool initialised_ = false;
  bool modified_ = false;
  bool hiddenByPage_ = false;
};

}  // namespace msgconfig
