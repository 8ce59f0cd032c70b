/*
 * Opens the property sheet in a real window and checks where its controls stand at opening, after
 * growing, after shrinking and after minimising. QtTest calls init before each test and cleanup
 * after it, so every test starts with a new harness over two generated files and ends by requiring
 * that no message box was recorded. The resizing tests take one snapshot of all rectangles with
 * Measure, change the window, take another and compare the two. They therefore state movement and
 * growth rather than fixed positions.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include "emm_fixture.h"

using namespace msgconfig;
using namespace msgconfig_test;

namespace {

// Where every control of the sheet and of its pages is, in window coordinates.
struct Placement {
  QRect ok, cancel, apply, tabs, page, list, logo, selector, all;
};

// Mapping the widget's own origin up to its window makes rectangles comparable between controls
// that sit at different depths, such as a list inside a page and a button on the sheet.
QRect InWindow(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

Placement Measure(SheetHarness& h) {
  EMM_PropertyPage& p = h.Page();
  // The values fill Placement by position and all have the same type, so a changed order would
  // still compile and compare the wrong controls. They are copies and do not follow a later
  // resize.
  return {InWindow(h.sheet->Button(SheetButton::kOk)),
          InWindow(h.sheet->Button(SheetButton::kCancel)),
          InWindow(h.sheet->Button(SheetButton::kApply)),
          InWindow(h.sheet->GetTabControl()),
          InWindow(&p),
          InWindow(p.List()),
          InWindow(p.Logo()),
          InWindow(p.FilterSelector()),
          InWindow(p.AllBox())};
}

}  // namespace

class SheetTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<BoxRecorder> boxes_;
  std::unique_ptr<SheetHarness> h_;

 private slots:
  void init() {
    WriteBytes(dir_.filePath("VPIS3601.emm"), DriverShapedFile(40));
    WriteBytes(dir_.filePath("VPIS3605.emm"), DriverShapedFile(40));
    // The recorder exists before the sheet is built, so that boxes raised during construction
    // count as well.
    boxes_ = std::make_unique<BoxRecorder>();
    h_ = std::make_unique<SheetHarness>(dir_.path(), QStringList{"VPIS3601.emm", "VPIS3605.emm"});
    QVERIFY(QTest::qWaitForWindowExposed(h_->sheet.get()));
  }

  void cleanup() {
    // The sheet is destroyed while the recorder still lives, so a box raised on the way out also
    // fails the check that follows.
    h_.reset();
    QVERIFY(boxes_->boxes.empty());
    boxes_.reset();
  }

  void OpensAt700By500CentredWithIconTabs() {
    EMM_PropertySheet& sheet = *h_->sheet;
    QCOMPARE(sheet.size(), QSize(700, 500));
    QCOMPARE(sheet.windowTitle(), QString("EMM - Error Message Management"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres are whole pixels, so a size or a screen with an odd remainder can put them one
    // apart.
    QVERIFY(qAbs(sheet.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(sheet.frameGeometry().center().y() - screen.center().y()) <= 1);
    QTabBar* tabs = sheet.GetTabControl()->TabBar();
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QString("Title VPIS3601.emm"));
    QCOMPARE(tabs->tabText(1), QString("Title VPIS3605.emm"));
    QCOMPARE(tabs->iconSize(), QSize(16, 16));
    QVERIFY(!tabs->tabIcon(1).isNull());
    QCOMPARE(sheet.ImageList().size(), size_t{2});
    QVERIFY(tabs->usesScrollButtons());
    // OK, Cancel, Apply from left to right in one row.
    const Placement at = Measure(*h_);
    QVERIFY(at.ok.right() < at.cancel.left());
    QVERIFY(at.cancel.right() < at.apply.left());
    QCOMPARE(at.ok.top(), at.apply.top());
    // The page fills the tab control's display area.
    QVERIFY(at.tabs.contains(at.page));
    // Containment alone would also accept a much smaller page; the exact difference of 4 pixels
    // pins the width.
    QCOMPARE(at.page.width(), at.tabs.width() - 4);
  }

  void WiderByHundredMovesButtonsAndStretchesTabsPagesAndLists() {
    EMM_PropertySheet& sheet = *h_->sheet;
    const Placement before = Measure(*h_);
    sheet.resize(sheet.width() + 100, sheet.height());
    const Placement after = Measure(*h_);
    for (auto [b, a] : {std::pair{before.ok, after.ok}, std::pair{before.cancel, after.cancel},
                        std::pair{before.apply, after.apply}}) {
      // A translated rectangle keeps its size, so this fails for a stretched button as well as for
      // one that stayed behind.
      QCOMPARE(a, b.translated(100, 0));
    }
    QCOMPARE(after.tabs, Grown(before.tabs, 100, 0));
    QCOMPARE(after.page, Grown(before.page, 100, 0));
    QCOMPARE(after.list, Grown(before.list, 100, 0));
    QCOMPARE(after.logo, before.logo.translated(100, 0));
    QCOMPARE(after.selector, before.selector);
    QCOMPARE(after.all, before.all);
    // The second column takes what the first leaves, less 25 pixels: a list 600 wide with a first
    // column of 100 gives 475.
    QCOMPARE(h_->Page().List()->columnWidth(1),
             h_->Page().List()->width() - h_->Page().List()->columnWidth(0) - 25);
    // A page first shown after the resize is placed the same way.
    sheet.GetTabControl()->TabBar()->setCurrentIndex(1);
    QVERIFY(h_->Page(1).IsInitialised());
    QCOMPARE(InWindow(&h_->Page(1)), after.page);
    QCOMPARE(InWindow(h_->Page(1).List()), after.list);
    QVERIFY(h_->Page(0).isHidden());
  }

  void TallerMovesButtonsAndAllBoxDown() {
    EMM_PropertySheet& sheet = *h_->sheet;
    const Placement before = Measure(*h_);
    sheet.resize(sheet.width(), sheet.height() + 80);
    const Placement after = Measure(*h_);
    QCOMPARE(after.ok, before.ok.translated(0, 80));
    QCOMPARE(after.apply, before.apply.translated(0, 80));
    QCOMPARE(after.all, before.all.translated(0, 80));
    QCOMPARE(after.list, Grown(before.list, 0, 80));
    QCOMPARE(after.selector, before.selector);
    QCOMPARE(after.logo, before.logo);
  }

  void CannotShrinkBelowNaturalSize() {
    EMM_PropertySheet& sheet = *h_->sheet;
    const QSize natural = sheet.InitialClientRect().size();
    // The opening size must lie above the natural one, otherwise the shrinking below would prove
    // nothing.
    QVERIFY(natural.width() < 700 && natural.height() < 500);
    QCOMPARE(sheet.minimumSize(), natural);
    // Qt limits resize to the minimum size, so asking for 50 by 50 ends at the natural size.
    sheet.resize(50, 50);
    QCOMPARE(sheet.size(), natural);
    // At the natural size everything is where the sheet first put it.
    QCOMPARE(InWindow(&h_->Page()), sheet.InitialPageRect());
  }

  void MinimiseAndRestoreKeepsEveryControl() {
    EMM_PropertySheet& sheet = *h_->sheet;
    // A size other than the opening 700 by 500 shows that restoring returns to the last size, not
    // to the first.
    sheet.resize(800, 600);
    const Placement before = Measure(*h_);
    sheet.showMinimized();
    // The window system may carry out the change of state later, so it is polled for up to five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(sheet.isMinimized(), 5000);
    sheet.showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!sheet.isMinimized(), 5000);
    const Placement after = Measure(*h_);
    QCOMPARE(after.ok, before.ok);
    QCOMPARE(after.tabs, before.tabs);
    QCOMPARE(after.list, before.list);
    QCOMPARE(after.all, before.all);
    QCOMPARE(sheet.size(), QSize(800, 600));
  }

 private:
  // Only the right and bottom edges move, so a match also proves that the top left corner stayed
  // in place.
  static QRect Grown(const QRect& r, int dw, int dh) { return r.adjusted(0, 0, dw, dh); }
};

QTEST_MAIN(SheetTest)
#include "sheet_test.moc"
