/*
 * Checks how configured drivers are found at the host and how the tool starts or refuses to start.
 * The tests fill a FakeHost with definitions, raw records or failure codes and pass its Api() to a
 * DriverList, or to RunTool inside a ToolEnvironment. They then look at the resulting entries, at
 * the boxes shown and at what the fake noted about the calls it received. The functions ending in
 * _data supply rows, and QtTest runs the function of the same name once for each row.
 */
#include <QtTest>

#include "driver_list.h"
#include "emm_fixture.h"
#include "fake_host.h"
#include "tool_startup.h"

using namespace msgconfig;
using namespace msgconfig_test;

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void Discover_data() {
    QTest::addColumn<QStringList>("configured");  // "slot:library"
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("files");
    // Slots count from 0 but file names from 1, so slot 0 gives VPIS3601 and slot 4 gives
    // VPIS3605.
    QTest::newRow("definitions 0 and 4") << QStringList{"0:EY36LINK", "4:EY36LINK"} << 0
                                         << QStringList{"VPIS3601.emm", "VPIS3605.emm"};
    // The kind decides the middle of the file name: EY24LINK in slot 1 gives 2N02, EY24DRV in slot
    // 2 gives 2403 and EY36LINK in slot 31 gives 3632.
    QTest::newRow("every kind in table order")
        << QStringList{"1:EY24LINK", "2:EY24DRV", "31:EY36LINK"} << 0
        << QStringList{"VPIS2N02.emm", "VPIS2403.emm", "VPIS3632.emm"};
    // An unknown library is passed over without an error, so slot 3 is still found and the result
    // stays 0.
    QTest::newRow("lower-case library name is unknown")
        << QStringList{"2:ey36link", "3:EY24LINK"} << 0 << QStringList{"VPIS2N04.emm"};
    // EY36LINKX shows that the whole name has to match, not just its beginning.
    QTest::newRow("only unknown kinds")
        << QStringList{"0:OTHERDRV", "9:EY36LINKX"} << 0 << QStringList{};
    // No definition at all gives 1, whereas definitions of unknown kinds only, as in the row
    // above, give 0 and an empty list.
    QTest::newRow("nothing configured") << QStringList{} << 1 << QStringList{};
  }

  void Discover() {
    QFETCH(QStringList, configured);
    QFETCH(int, result);
    QFETCH(QStringList, files);
    FakeHost host;
    for (const QString& c : configured) {
      // The text before the colon is the slot and the text after it the library, so "4:EY36LINK"
      // becomes slot 4 with the title "Name4".
      const uint32_t slot = c.section(':', 0, 0).toUInt();
      host.definitions[slot] = {"Name" + std::to_string(slot), c.section(':', 1).toStdString()};
    }
    const HostApi api = host.Api();
    DriverList list(api);
    QCOMPARE(list.Discover(), result);
    QCOMPARE(host.clientNames, std::vector<std::string>{"_MSGCONFIG"});
    QVERIFY(host.definitionsRead);
    // The client must be given back once in every row, including the one where nothing is
    // configured.
    QCOMPARE(host.removed, 1);
    QCOMPARE(list.DataDirectory(), std::string("/data/dir/"));
    QCOMPARE(list.Count(), files.size());
    for (int i = 0; i < list.Count(); ++i) {
      const DriverEntry* e = list.Entry(i);
      QCOMPARE(QString::fromStdString(e->FileName()), files[i]);
      // The driver number is the slot plus one, so taking one off leads back to the slot in the
      // title: number 32 belongs to "Name31".
      QCOMPARE(e->Title(), "Name" + std::to_string(e->DriverNumber() - 1));
      QVERIFY(list.Page(i) != nullptr);
    }
    // Indexes just outside the list, at either end, give null.
    QVERIFY(list.Entry(list.Count()) == nullptr);
    QVERIFY(list.Page(-1) == nullptr);
  }

  void EntryCarriesKindIconAndNumber() {
    FakeHost host;
    host.definitions[4] = {"Boiler house", "EY36LINK"};
    host.definitions[6] = {"Substations", "EY24LINK"};
    const HostApi api = host.Api();
    DriverList list(api);
    QCOMPARE(list.Discover(), 0);
    QCOMPARE(list.Count(), 2);
    // Entries are numbered in the order found, not by slot: entry 1 is the driver in slot 6, hence
    // number 7.
    const DriverEntry* e = list.Entry(1);
    QCOMPARE(e->KindName(), std::string("EY24LINK"));
    QCOMPARE(e->Title(), std::string("Substations"));
    QCOMPARE(e->DriverNumber(), 7);
    QCOMPARE(e->KindIndex(), 2);
    QCOMPARE(e->Icon(), 134);
    QCOMPARE(list.Entry(0)->Icon(), 132);
  }

  void ThirtyTwoInstancesGiveThirtyTwoPages() {
    FakeHost host;
    // Odd slots get EY24LINK, so the last one, slot 31, must come out as VPIS2N32.
    for (uint32_t s = 0; s < 32; ++s) host.definitions[s] = {"T", s % 2 ? "EY24LINK" : "EY36LINK"};
    const HostApi api = host.Api();
    DriverList list(api);
    QCOMPARE(list.Discover(), 0);
    QCOMPARE(list.Count(), 32);
    QCOMPARE(list.Entry(31)->FileName(), std::string("VPIS2N32.emm"));
  }

  void RecordWithoutEndMarksStaysInItsFields() {
    FakeHost host;
    // The title takes the first 16 bytes and the library name starts at offset 16. Filling
    // everything with 'A' leaves no zero byte that could end either text.
    std::vector<unsigned char> raw(QIB_VPI_DATA_SIZE - 4, 'A');
    // The eight letters run on into more 'A's, so the name read is longer than EY36LINK and the
    // record counts as an unknown kind.
    std::memcpy(raw.data() + 16, "EY36LINK", 8);  // library name without its end mark
    host.rawRecords[0] = raw;
    std::vector<unsigned char> known(QIB_VPI_DATA_SIZE - 4, 0);
    std::memset(known.data(), 'B', 16);  // title filling all 16 bytes
    // Nine bytes include the closing zero, which makes this library name valid.
    std::memcpy(known.data() + 16, "EY36LINK", 9);
    host.rawRecords[1] = known;
    const HostApi api = host.Api();
    DriverList list(api);
    QCOMPARE(list.Discover(), 0);
    // Only slot 1 remains. Its title must stop after 16 letters instead of running on into the
    // library name behind it.
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Entry(0)->Title(), std::string(16, 'B'));
    QCOMPARE(list.Entry(0)->DriverNumber(), 2);
  }

  void ClientRefusedGivesTwelve() {
    FakeHost host;
    host.definitions[0] = {"T", "EY36LINK"};
    host.mkClientResult = QIB_ERR_FULL;
    const HostApi api = host.Api();
    DriverList list(api);
    // A refused client has its own result, 12, apart from the 1 for an empty configuration.
    // Nothing is removed because no client was obtained.
    QCOMPARE(list.Discover(), 12);
    QCOMPARE(list.Count(), 0);
    QCOMPARE(host.removed, 0);
  }

  void DataDirectory_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("used");
    QTest::newRow("host's directory") << 0 << "/srv/qib/"
                                      << "/srv/qib/";
    QTest::newRow("separator added") << 0 << "/srv/qib"
                                     << "/srv/qib/";
    // With a failing status the directory text is ignored, even though it is filled in, and the
    // current directory is used.
    QTest::newRow("not available") << int(QIB_ERR_IO) << "/srv/qib/"
                                   << "./";
  }

  void DataDirectory() {
    QFETCH(int, status);
    QFETCH(QString, given);
    QFETCH(QString, used);
    FakeHost host;
    host.dataDirectoryResult = static_cast<QibStatus>(status);
    host.dataDirectory = given.toStdString();
    const HostApi api = host.Api();
    DriverList list(api);
    // Discover() has not been called here, so the directory must be available from a newly built
    // list.
    QCOMPARE(QString::fromStdString(list.DataDirectory()), used);
  }

  void StartupErrors_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("configured");
    QTest::addColumn<int>("mkClient");
    QTest::addColumn<QString>("box");
    QTest::newRow("host not running")
        << false << QStringList{"0:EY36LINK"} << 0 << "ERROR: Qibron is not running.";
    // Discovery itself succeeds here but leaves no entries, which has its own message; the two
    // rows below are failed discoveries and share another.
    QTest::newRow("only unknown kinds")
        << true << QStringList{"0:OTHER"} << 0 << "ERROR: No EMM file found";
    QTest::newRow("nothing configured")
        << true << QStringList{} << 0 << "Error while loading configuration";
    QTest::newRow("client refused") << true << QStringList{"0:EY36LINK"} << int(QIB_ERR_FULL)
                                    << "Error while loading configuration";
  }

  void StartupErrors() {
    QFETCH(bool, running);
    QFETCH(QStringList, configured);
    QFETCH(int, mkClient);
    QFETCH(QString, box);
    FakeHost host;
    for (const QString& c : configured) {
      host.definitions[c.section(':', 0, 0).toUInt()] = {"T", c.section(':', 1).toStdString()};
    }
    host.mkClientResult = static_cast<QibStatus>(mkClient);
    BoxRecorder boxes;
    bool sheetRun = false;
    // The last function stands in for running the sheet, so a flag is enough to show whether
    // start-up got that far.
    ToolEnvironment env{host.Api(), [running] { return running; },
                        [&sheetRun](EMM_PropertySheet&) { sheetRun = true; }};
    QVERIFY(RunTool(env) != 0);
    QVERIFY(!sheetRun);
    QCOMPARE(boxes.Texts(), QStringList{box});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
    QVERIFY(boxes.boxes[0].owner == nullptr);
    // The running check must come before any contact with the host, so no client name may have
    // been registered.
    if (!running) QVERIFY(host.clientNames.empty());
  }

  void StartupShowsOnePagePerInstance() {
    QTemporaryDir dir;
    WriteBytes(dir.filePath("VPIS3601.emm"), DriverShapedFile(20));
    FakeHost host;
    host.dataDirectory = (dir.path() + "/").toStdString();
    host.definitions[0] = {"Boiler house", "EY36LINK"};
    // An unknown kind between two known ones must leave neither a tab nor a gap.
    host.definitions[4] = {"Other", "OTHERDRV"};
    host.definitions[5] = {"Substations", "EY24LINK"};
    BoxRecorder boxes;
    QStringList tabs;
    QString caption;
    int rows = -1;
    ToolEnvironment env{
        host.Api(), [] { return true; },
        [&](EMM_PropertySheet& sheet) {
          sheet.show();
          // Findings are copied out and compared after RunTool returns: the sheet is only at hand
          // inside this function, and a failing QCOMPARE would return from the lambda alone, not
          // from the test.
          caption = sheet.windowTitle();
          for (int i = 0; i < sheet.GetTabControl()->TabBar()->count(); ++i) {
            tabs << sheet.GetTabControl()->TabBar()->tabText(i);
          }
          rows = static_cast<EMM_PropertyPage*>(sheet.Page(0))->List()->topLevelItemCount();
          // Leaving by Cancel is still a successful run, so RunTool gives 0.
          sheet.Button(SheetButton::kCancel)->click();
        }};
    QCOMPARE(RunTool(env), 0);
    QCOMPARE(caption, QString("EMM - Error Message Management"));
    QCOMPARE(tabs, (QStringList{"Boiler house", "Substations"}));
    QCOMPARE(rows, 20);
    // The second page was never shown, so its missing file was never reported.
    QVERIFY(boxes.boxes.empty());
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
