/*
 * Runs a tabbed dialog whose pages are set up only when first activated. AddPage collects the
 * pages; the first show creates the tab control and lays everything out around the largest page.
 * After that a tab click reaches SetActivePage, which swaps the visible page. A page's
 * ModifiedChanged signal drives the Apply button, while OK and Apply call OnApply on initialised
 * pages. The index in pages_ is also the tab index, so the two must stay in step.
 */
#include "property_sheet.h"

#include <QResizeEvent>
#include <QSignalBlocker>

#include "dialog_units.h"

namespace msgconfig {
namespace {

QPushButton* MakeButton(QWidget* parent, const QString& text, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Qt makes dialog buttons auto-default, so a focused one would take over Enter from OK.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

PropertySheet::PropertySheet(const QString& caption, QWidget* owner, int selectPage)
    : QDialog(owner),
      selectPage_(selectPage),
      ok_(MakeButton(this, tr("OK"), "ok")),
      cancel_(MakeButton(this, tr("Cancel"), "cancel")),
      apply_(MakeButton(this, tr("&Apply"), "apply")) {
  setWindowTitle(caption);
  ok_->setDefault(true);
  apply_->setEnabled(false);
  connect(ok_, &QPushButton::clicked, this, [this] {
    ApplyPages();
    accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] {
    ApplyPages();
    UpdateApplyButton();
  });
}

PropertySheet::~PropertySheet() {
  for (PropertyPage* page : pages_) {
    // Qt deletes child widgets with their parent; detaching the pages first leaves them to their
    // owner.
    if (page != nullptr && page->parentWidget() == this) page->setParent(nullptr);
  }
}

void PropertySheet::AddPage(PropertyPage* page) {
  if (page == nullptr) return;
  page->setParent(this);
  page->hide();
  pages_.push_back(page);
  connect(page, &PropertyPage::ModifiedChanged, this, [this] { UpdateApplyButton(); });
  connect(page, &QObject::destroyed, this, [this, page] {
    for (PropertyPage*& p : pages_) {
      // The slot is nulled rather than erased, so later pages keep the index that matches their
      // tab.
      if (p == page) p = nullptr;
    }
  });
  // Pages added before the tab control exists get their tab in OnInitDialog instead.
  if (tabControl_ != nullptr) tabControl_->TabBar()->addTab(page->windowTitle());
}

PropertyPage* PropertySheet::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

QPushButton* PropertySheet::Button(SheetButton which) const {
  switch (which) {
    case SheetButton::kOk:
      return ok_;
    case SheetButton::kCancel:
      return cancel_;
    case SheetButton::kApply:
      return apply_;
  }
  return nullptr;
}

void PropertySheet::setVisible(bool visible) {
  // Both show() and exec() pass through here; the flag keeps a later show from building the
  // controls twice.
  if (visible && !dialogInitialised_) {
    dialogInitialised_ = true;
    OnCreate();
    OnInitDialog();
  }
  QDialog::setVisible(visible);
}

bool PropertySheet::OnInitDialog() {
  tabControl_ = new TabControl(this);
  tabControl_->setObjectName(QStringLiteral("tabControl"));
  tabControl_->lower();
  tabControl_->show();
  QSize pageSize(0, 0);
  for (PropertyPage* page : pages_) {
    tabControl_->TabBar()->addTab(page->windowTitle());
    // Width and height grow separately: pages of 300 x 100 and 200 x 180 give 300 x 180.
    pageSize = pageSize.expandedTo(page->TemplateSize());
  }
  const QRect margin = DialogUnitsToPixels(font(), QRect(0, 0, 7, 7));
  const QRect button = DialogUnitsToPixels(font(), QRect(0, 0, 50, 14));
  const int gap = DialogUnitsToPixels(font(), QRect(0, 0, 4, 4)).width();
  const QRect tabs(QPoint(margin.width(), margin.height()), tabControl_->SizeForDisplay(pageSize));
  tabControl_->setGeometry(tabs);
  const int top = tabs.bottom() + 1 + margin.height();
  int right = tabs.right() + 1;
  // Placed from the right edge leftwards. With right at 400, buttons 100 wide and a gap of 8,
  // Apply starts at 300, Cancel at 192 and OK at 84.
  for (QPushButton* b : {apply_, cancel_, ok_}) {
    b->setGeometry(right - button.width(), top, button.width(), button.height());
    right -= button.width() + gap;
  }
  resize(tabs.right() + 1 + margin.width(), top + button.height() + margin.height());
  // Connected after the tabs are added, because QTabBar signals a change when its first tab
  // becomes current, which would activate a page too early.
  connect(tabControl_->TabBar(), &QTabBar::currentChanged, this,
          [this](int index) { SetActivePage(index); });
  // With three pages, a selectPage of 7 becomes 2 and -1 becomes 0; without pages the call just
  // returns false.
  SetActivePage(qBound(0, selectPage_, qMax(0, PageCount() - 1)));
  return true;
}

bool PropertySheet::SetActivePage(int index) {
  PropertyPage* page = Page(index);
  if (page == nullptr || tabControl_ == nullptr) return false;
  if (PropertyPage* old = ActivePage(); old != nullptr && old != page) old->hide();
  active_ = index;
  if (!page->IsInitialised()) {
    // A page is initialised at its template size; the sheet then places it.
    page->resize(page->TemplateSize());
    page->Initialise();
  }
  page->setGeometry(PageRect());
  page->raise();
  // Tested after Initialise, since a page may call HidePage from its OnInitDialog.
  if (!page->IsHiddenByPage()) page->show();
  // Without the blocker, setCurrentIndex would signal currentChanged and re-enter this method.
  const QSignalBlocker blocker(tabControl_->TabBar());
  tabControl_->TabBar()->setCurrentIndex(index);
  return true;
}

QRect PropertySheet::PageRect() const {
  if (tabControl_ == nullptr) return QRect();
  return tabControl_->DisplayRect().translated(tabControl_->pos());
}

void PropertySheet::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  OnSize();
}

void PropertySheet::ApplyPages() {
  for (PropertyPage* page : pages_) {
    if (page != nullptr && page->IsInitialised()) page->OnApply();
  }
}

void PropertySheet::UpdateApplyButton() {
  bool modified = false;
  for (PropertyPage* page : pages_) modified = modified || (page != nullptr && page->IsModified());
  apply_->setEnabled(modified);
}

}  // namespace msgconfig
