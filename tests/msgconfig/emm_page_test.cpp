/*
 * Drives the property page and its sheet with real files in a temporary directory and checks both
 * the visible rows and the bytes on disk. A saving test writes a file, creates a BoxRecorder,
 * builds a SheetHarness, changes check states, presses Apply or OK and reads the file back. The
 * byte comparison is exact, so line ends and single-byte characters count. init() empties the
 * directory before each test, which lets the tests reuse the same file names.
 */
#include <sys/resource.h>

#include <QDir>
#include <QtTest>
#include <csignal>

#include "emm_fixture.h"
#include "platform/files.h"

using namespace msgconfig;
using namespace msgconfig_test;

namespace {

// Reads the ids in display order, so one comparison covers both filtering and sorting.
QList<int> ShownIds(EMM_PropertyPage& page) {
  QList<int> ids;
  for (int i = 0; i < page.List()->topLevelItemCount(); ++i) {
    ids << page.List()->topLevelItem(i)->text(0).toInt();
  }
  return ids;
}

// Returns null when no row shows the id, for example when a filter hides it. Callers use the
// result directly, so ask only for ids that are shown.
QTreeWidgetItem* RowOf(EMM_PropertyPage& page, int id) {
  for (int i = 0; i < page.List()->topLevelItemCount(); ++i) {
    if (page.List()->topLevelItem(i)->text(0).toInt() == id) return page.List()->topLevelItem(i);
  }
  return nullptr;
}

void ClickHeader(EMM_PropertyPage& page, int column) {
  QHeaderView* header = page.List()->header();
  // Section positions are viewport coordinates, so the click goes to the viewport. Ten pixels in
  // keeps it off the section border, where a header can start a resize.
  const QPoint at(header->sectionViewportPosition(column) + 10, 5);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// On the box itself: the label is narrower than the control.
void ClickAll(EMM_PropertyPage& page) {
  QTest::mouseClick(page.AllBox(), Qt::LeftButton, {}, QPoint(6, page.AllBox()->height() / 2));
}

// Ids 0 and 2 are enabled and id 1 is not; the tests for the selector and the keyboard rely on
// this.
std::vector<EmmLine> ThreeLines() {
  return {{0, "VPIS36%02d: alpha", 1}, {1, "VPIS36%02d: beta", 0}, {2, "VPIS36%02d: gamma", 1}};
}

}  // namespace

class EmmPageTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void init() {
    // Removes the whole directory and makes it again instead of deleting single files, because one
    // test leaves a subdirectory named VPIS3601.emm.
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
  }

  void DriverFileShowsAllRowsAndSavesIdenticalBytes() {
    const QByteArray original = DriverShapedFile();
    WriteBytes(Path("VPIS3601.emm"), original);
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    EMM_PropertyPage& page = h.Page();
    QCOMPARE(page.List()->topLevelItemCount(), 667);
    for (int id : {0, 1, 3, 7, 666}) {
      // DriverShapedFile gives flag 0 to ids divisible by 3, so 0, 3 and 666 are unchecked while 1
      // and 7 are checked.
      QCOMPARE(RowOf(page, id)->checkState(0) == Qt::Checked, id % 3 != 0);
    }
    // The file holds the degree sign as the single byte 0xB0, and the page must show it as U+00B0
    // rather than read the text as UTF-8.
    QCOMPARE(RowOf(page, 7)->text(1), QString::fromUtf8("VPIS36%02d: message 7 temperature "
                                                        "%.1f \u00B0C out of range"));
    h.sheet->Button(SheetButton::kOk)->click();
    QVERIFY(boxes.boxes.empty());
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")), original);
    QVERIFY(!QFile::exists(Path("~VPIS3601.emm")));
  }

  void ListHasColumnsFilterBarAndSelector() {
    WriteBytes(Path("VPIS3601.emm"), EmmBytes(ThreeLines()));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    EMM_PropertyPage& page = h.Page();
    QCOMPARE(page.List()->headerItem()->text(0), QString("Id"));
    QCOMPARE(page.List()->headerItem()->text(1), QString("Message"));
    QCOMPARE(page.List()->columnWidth(0), 50);
    QVERIFY(page.List()->Header()->HasFilterBar());
    QCOMPARE(page.List()->Header()->FilterChangeTimeout(), 1000);
    QCOMPARE(page.FilterSelector()->count(), 3);
    QCOMPARE(page.FilterSelector()->itemText(0), QString("All"));
    QCOMPARE(page.FilterSelector()->itemText(1), QString("Selected"));
    QCOMPARE(page.FilterSelector()->itemText(2), QString("Unselected"));
    QCOMPARE(page.FilterSelector()->currentIndex(), 0);
    QVERIFY(!page.AllBox()->isChecked());
    // Filling the list sets check states too, but loading must not count as a change.
    QVERIFY(!h.sheet->Button(SheetButton::kApply)->isEnabled());
  }

  void FlagTwoShowsUncheckedAndSavesZero() {
    std::vector<EmmLine> lines = {{11, "a", 1}, {12, "b", 2}, {13, "c", 1}};
    WriteBytes(Path("VPIS3601.emm"), EmmBytes(lines));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    // Only flag 1 counts as checked here. OK then rewrites the 2 as 0 although the user changed
    // nothing.
    QCOMPARE(RowOf(h.Page(), 12)->checkState(0), Qt::Unchecked);
    h.sheet->Button(SheetButton::kOk)->click();
    lines[1].flag = 0;
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")), EmmBytes(lines));
  }

  void EmptyThirdLineShowsTwoAndCodeThreeAndKeepsTheRest() {
    const QByteArray original = "0 | a | 1\r\n1 | b | 0\r\n\r\n3 | d | 1\r\n4 | e | 0\r\n";
    WriteBytes(Path("VPIS3601.emm"), original);
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    EMM_PropertyPage& page = h.Page();
    // Loading stops at the empty line, so ids 3 and 4 stay out of the list although their lines
    // are well formed.
    QCOMPARE(ShownIds(page), (QList<int>{0, 1}));
    QCOMPARE(boxes.Texts(), QStringList{"Unable to get data from VPIS3601.emm: error 3"});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.boxes[0].owner, &page);
    QVERIFY(!page.isHidden());
    // A save changes the shown lines and never drops the ones it could not read.
    RowOf(page, 1)->setCheckState(0, Qt::Checked);
    h.sheet->Button(SheetButton::kApply)->click();
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")),
             QByteArray("0 | a | 1\r\n1 | b | 1\r\n\r\n3 | d | 1\r\n4 | e | 0\r\n"));
    // The one box comes from loading; saving a partly read file adds none.
    QCOMPARE(boxes.boxes.size(), size_t{1});
  }

  void UnfinishedLastLineIsKeptOnSave() {
    WriteBytes(Path("VPIS3601.emm"), "0 | a | 1\r\n1 | b | 0");
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    // The last line has no line end, so it is not shown and raises no box, yet its bytes must come
    // back unchanged after the first line is edited.
    QCOMPARE(ShownIds(h.Page()), QList<int>{0});
    QVERIFY(boxes.boxes.empty());
    RowOf(h.Page(), 0)->setCheckState(0, Qt::Unchecked);
    h.sheet->Button(SheetButton::kOk)->click();
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")), QByteArray("0 | a | 0\r\n1 | b | 0"));
  }

  void SelectedThenAllShowsUncheckedMessage() {
    WriteBytes(Path("VPIS3601.emm"), EmmBytes(ThreeLines()));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    EMM_PropertyPage& page = h.Page();
    page.FilterSelector()->setCurrentIndex(1);
    QCOMPARE(ShownIds(page), (QList<int>{0, 2}));
    RowOf(page, 2)->setCheckState(0, Qt::Unchecked);
    page.FilterSelector()->setCurrentIndex(2);
    // Id 2 was loaded with flag 1 but has just been unchecked, so it joins id 1 here. The selector
    // goes by the current state, not by the one in the file.
    QCOMPARE(ShownIds(page), (QList<int>{1, 2}));
    page.FilterSelector()->setCurrentIndex(0);
    QCOMPARE(ShownIds(page), (QList<int>{0, 1, 2}));
    QCOMPARE(RowOf(page, 2)->checkState(0), Qt::Unchecked);
    QCOMPARE(RowOf(page, 0)->checkState(0), Qt::Checked);
    QVERIFY(h.sheet->Button(SheetButton::kApply)->isEnabled());
  }

  void SortByMessageDescendingThenApplySavesOwnStates() {
    // Ascending order is B (0x42), a (0x61), ab, b (0x62), 0xB0, which gives ids 4, 1, 2, 0, 3.
    // With signed bytes 0xB0 would be negative and come first.
    std::vector<EmmLine> lines = {
        {0, "b", 1}, {1, "a", 1}, {2, "ab", 0}, {3, "\xB0", 1}, {4, "B", 0}};
    WriteBytes(Path("VPIS3601.emm"), EmmBytes(lines));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    EMM_PropertyPage& page = h.Page();
    // The first click on this column sorts ascending, while the first click on the Id column sorts
    // descending.
    ClickHeader(page, 1);
    QCOMPARE(page.SortColumn(), 1);
    QVERIFY(page.Ascending());
    // Bytes as unsigned, case-sensitive, a prefix first.
    QCOMPARE(ShownIds(page), (QList<int>{4, 1, 2, 0, 3}));
    ClickHeader(page, 1);
    QVERIFY(!page.Ascending());
    QCOMPARE(ShownIds(page), (QList<int>{3, 0, 2, 1, 4}));
    // Rows 0 and 1 now show ids 3 and 0.
    page.List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    page.List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    page.List()->topLevelItem(2)->setCheckState(0, Qt::Checked);
    h.sheet->Button(SheetButton::kApply)->click();
    lines[3].flag = 0;
    lines[0].flag = 0;
    lines[2].flag = 1;
    // The file keeps the order in which it was read.
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")), EmmBytes(lines));
    QVERIFY(!h.sheet->Button(SheetButton::kApply)->isEnabled());
  }

  void FirstClickOnIdSortsDescending() {
    WriteBytes(Path("VPIS3601.emm"), EmmBytes({{5, "x", 1}, {-1, "y", 1}, {10, "z", 1}}));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    ClickHeader(h.Page(), 0);
    // The ids are compared as numbers. As text, the descending order would be 5, 10, -1.
    QCOMPARE(ShownIds(h.Page()), (QList<int>{10, 5, -1}));
    ClickHeader(h.Page(), 0);
    QCOMPARE(ShownIds(h.Page()), (QList<int>{-1, 5, 10}));
  }

  void LowerCaseMessageFilterMatchesAnyCase() {
    WriteBytes(Path("VPIS3601.emm"), EmmBytes({{0, "Port Timeout", 1},
                                               {1, "no answer", 1},
                                               {2, "TIMEOUT 2", 0},
                                               {3, "timeout \xE4", 1}}));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    EMM_PropertyPage& page = h.Page();
    QTest::keyClicks(page.List()->Header()->FilterField(1), "*timeout*");
    // A typed filter takes effect after a delay, so the test polls for up to five seconds instead
    // of comparing at once.
    QTRY_COMPARE_WITH_TIMEOUT(ShownIds(page), (QList<int>{0, 2, 3}), 5000);
    QCOMPARE(page.MessageFilter(), QString("*TIMEOUT*"));
    // The cursor is at the end, so the pattern becomes *timeout* followed by the new letter. Only
    // id 3 ends with it, stored in the file as the single byte 0xE4.
    page.List()->Header()->FilterField(1)->insert(QString::fromUtf8("\u00E4"));
    QTRY_COMPARE_WITH_TIMEOUT(ShownIds(page), QList<int>{3}, 5000);
  }

  void IdFilterUsesWildcards() {
    WriteBytes(Path("VPIS3601.emm"), DriverShapedFile(130));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    EMM_PropertyPage& page = h.Page();
    QTest::keyClicks(page.List()->Header()->FilterField(0), "12?");
    // The question mark stands for exactly one character, so 12 itself is not shown, only 120 to
    // 129.
    QTRY_COMPARE_WITH_TIMEOUT(ShownIds(page),
                              (QList<int>{120, 121, 122, 123, 124, 125, 126, 127, 128, 129}), 5000);
    // A message hidden by the filter has row -1. Id 121 is the second row shown, hence row 1.
    // Indexing Messages() by id works because this file numbers its lines from 0.
    QCOMPARE(page.Messages()[5].Row(), -1);
    QCOMPARE(page.Messages()[121].Row(), 1);
  }

  void AllWithFilterChangesOnlyShownRows() {
    std::vector<EmmLine> lines = {
        {0, "alarm one", 0}, {1, "other", 0}, {2, "alarm two", 1}, {3, "more", 1}};
    WriteBytes(Path("VPIS3601.emm"), EmmBytes(lines));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    EMM_PropertyPage& page = h.Page();
    QTest::keyClicks(page.List()->Header()->FilterField(1), "ALARM*");
    QTRY_COMPARE_WITH_TIMEOUT(ShownIds(page), (QList<int>{0, 2}), 5000);
    ClickAll(page);
    QVERIFY(page.AllBox()->isChecked());
    QVERIFY(h.sheet->Button(SheetButton::kApply)->isEnabled());
    ClickAll(page);
    ClickAll(page);
    h.sheet->Button(SheetButton::kApply)->click();
    lines[0].flag = 1;
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")), EmmBytes(lines));
    // Unchecking "All" clears the shown rows only.
    ClickAll(page);
    h.sheet->Button(SheetButton::kApply)->click();
    lines[0].flag = 0;
    lines[2].flag = 0;
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")), EmmBytes(lines));
  }

  void MissingFileHidesPageWithCodeEightAndWritesNothing() {
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3609.emm"});
    EMM_PropertyPage& page = h.Page();
    QVERIFY(page.isHidden());
    QVERIFY(page.Messages().empty());
    QCOMPARE(boxes.Texts(), QStringList{"Unable to get data from VPIS3609.emm: error 8"});
    h.sheet->Button(SheetButton::kOk)->click();
    // OK does not try to save a page whose file was missing: there is no second box and no new
    // file. A read error behaves differently, as ReadErrorShowsCodeSevenAndNeverSaves shows.
    QCOMPARE(boxes.boxes.size(), size_t{1});
    QVERIFY(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
  }

  void SaveWhileFileHeldKeepsOldContentWithCodeFive() {
    const QByteArray original = EmmBytes(ThreeLines());
    WriteBytes(Path("VPIS3601.emm"), original);
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    RowOf(h.Page(), 0)->setCheckState(0, Qt::Unchecked);
    // Stands in for another program that has the file open. It must be closed again before the
    // second Apply, or that save would fail too.
    platform::SharedFile driver;
    QCOMPARE(int(driver.Open(Path("VPIS3601.emm").toStdString(), platform::FileAccess::kRead)),
             int(platform::OpenResult::kOk));
    h.sheet->Button(SheetButton::kApply)->click();
    driver.Close();
    QCOMPARE(boxes.Texts(), QStringList{"Unable to save data into VPIS3601.emm: error 5"});
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")), original);
    QVERIFY(!QFile::exists(Path("~VPIS3601.emm")));
    // Still modified: a later Apply saves the change.
    QVERIFY(h.sheet->Button(SheetButton::kApply)->isEnabled());
    h.sheet->Button(SheetButton::kApply)->click();
    // The count is still one, from the failed attempt, so the second Apply raised no box.
    QCOMPARE(boxes.boxes.size(), size_t{1});
    QVERIFY(ReadBytes(Path("VPIS3601.emm")).startsWith("0 | VPIS36%02d: alpha | 0\r\n"));
  }

  void FullDiskKeepsOldFileWithCodeSix() {
    const QByteArray original = DriverShapedFile();
    WriteBytes(Path("VPIS3601.emm"), original);
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    RowOf(h.Page(), 1)->setCheckState(0, Qt::Unchecked);
    // A file size limit fails writes the way a full disk does.
    struct rlimit old {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Well below the size of the file, whose 667 lines take over 20000 bytes. Only the soft limit
    // is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. When it is ignored, the write returns an error that the
    // page can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    h.sheet->Button(SheetButton::kApply)->click();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the signal handler apply to the whole process, so both are restored before the
    // next QCOMPARE, which leaves the function when it fails.
    std::signal(SIGXFSZ, previous);
    QCOMPARE(boxes.Texts(), QStringList{"Unable to save data into VPIS3601.emm: error 6"});
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")), original);
    QVERIFY(!QFile::exists(Path("~VPIS3601.emm")));
  }

  void ReadErrorShowsCodeSevenAndNeverSaves() {
    // Reading a directory fails after it was opened.
    QVERIFY(QDir(dir_.path()).mkdir("VPIS3601.emm"));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    QVERIFY(h.Page().Messages().empty());
    QCOMPARE(boxes.Texts(), QStringList{"Unable to get data from VPIS3601.emm: error 7"});
    h.sheet->Button(SheetButton::kOk)->click();
    // After a read error OK does attempt a save, and it reports the same code 7 while leaving the
    // directory in place.
    QCOMPARE(boxes.Texts().last(), QString("Unable to save data into VPIS3601.emm: error 7"));
    QVERIFY(QFileInfo(Path("VPIS3601.emm")).isDir());
    QVERIFY(!QFile::exists(Path("~VPIS3601.emm")));
  }

  void PageNeverShownIsNotSaved() {
    // Flag 2 would be rewritten as 0 if the page were saved.
    const QByteArray second = "0 | x | 2\r\n";
    WriteBytes(Path("VPIS3601.emm"), EmmBytes(ThreeLines()));
    WriteBytes(Path("VPIS3602.emm"), second);
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm", "VPIS3602.emm"});
    // Only the first page is on view, so the second has not loaded its file.
    QVERIFY(!h.Page(1).IsInitialised());
    h.sheet->Button(SheetButton::kOk)->click();
    QCOMPARE(ReadBytes(Path("VPIS3602.emm")), second);
  }

  void KeyboardToggleEnablesApply() {
    WriteBytes(Path("VPIS3601.emm"), EmmBytes(ThreeLines()));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    // Focus and key events need a window that is really on screen, so wait for it first.
    QVERIFY(QTest::qWaitForWindowExposed(h.sheet.get()));
    MessageList* list = h.Page().List();
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Space);
    // Id 1 starts with flag 0, so Space checks it.
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
    QVERIFY(h.sheet->Button(SheetButton::kApply)->isEnabled());
  }

  void MouseClickInListMarksModified() {
    WriteBytes(Path("VPIS3601.emm"), EmmBytes(ThreeLines()));
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    QVERIFY(QTest::qWaitForWindowExposed(h.sheet.get()));
    MessageList* list = h.Page().List();
    // The rectangle spans all columns, so the click lands near the right end of the message text,
    // far from the check box, and must still enable Apply.
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(row.right() - 5, row.center().y()));
    QVERIFY(h.sheet->Button(SheetButton::kApply)->isEnabled());
  }
};

QTEST_MAIN(EmmPageTest)
#include "emm_page_test.moc"
