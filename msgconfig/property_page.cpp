/*
 * Holds a page's size in pixels and its initialised, modified and hidden flags, which a sheet
 * reads to set up, place and show the page.
 */
#include "property_page.h"

#include "dialog_units.h"

namespace msgconfig {

PropertyPage::PropertyPage(const QSize& templateUnits, QWidget* parent)
    : QWidget(parent),
      templateSize_(DialogUnitsToPixels(font(), QRect(QPoint(0, 0), templateUnits)).size()) {
  resize(templateSize_);
}

void PropertyPage::SetModified(bool modified) {
  // Only a real change is signalled, so repeated calls cost listeners nothing.
  if (modified_ == modified) return;
  modified_ = modified;
  emit ModifiedChanged(modified);
}

void PropertyPage::Initialise() {
  if (initialised_) return;
  // Set before the hook runs, so a nested call returns at once.
  initialised_ = true;
  OnInitDialog();
}

bool PropertyPage::OnApply() {
  SetModified(false);
  return true;
}

void PropertyPage::HidePage() {
  hiddenByPage_ = true;
  hide();
}

}  // namespace msgconfig
