// Discovery against the real runtime and definitions written for the test.
#include <QtTest>
#include <cstdlib>

#include "driver_list.h"
#include "emm_fixture.h"
#include "qibcore_host.hpp"
#include "tool_startup.h"

using namespace msgconfig;
using namespace msgconfig_test;

// Runs discovery and tool start against the real runtime, using definitions written to a temporary
// directory. initTestCase points QIBCORE_DATA_DIR at that directory once, before any test runs.
// Each test writes qibcore.def first, then gets the host API and calls Discover or RunTool.
// cleanup resets the runtime after every test, so clients and definitions do not carry over.
class QibcoreDiscoveryTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  void WriteDefinitions(const QByteArray& text) { WriteBytes(dir_.filePath("qibcore.def"), text); }

 private slots:
  void initTestCase() { ::setenv("QIBCORE_DATA_DIR", dir_.path().toLocal8Bit().constData(), 1); }
  void cleanup() { qibhost::Reset(); }

  void SlotsOneAndFiveGiveTwoPagesInTheDataDirectory() {
    WriteDefinitions(
        "# slot title library port baud bytesize stopbits parity timeout useport\n"
        "1 \"Boiler house\" EY36LINK /dev/null 9600 8 0 0 100 0\n"
        "3 Lower ey36link /dev/null 9600 8 0 0 100 0\n"
        "5 Plant EY36LINK /dev/null 9600 8 0 0 100 0\n"
        "7 Other OTHERDRV /dev/null 9600 8 0 0 100 0\n");
    const HostApi api = QibcoreHostApi();
    DriverList list(api);
    QCOMPARE(QString::fromStdString(list.DataDirectory()), dir_.path() + "/");
    QCOMPARE(list.Discover(), 0);
    // Slot 3 is left out because its library name is in lower case, and slot 7 because its library
    // is unknown.
    QCOMPARE(list.Count(), 2);
    QCOMPARE(list.Entry(0)->FileName(), std::string("VPIS3601.emm"));
    QCOMPARE(list.Entry(0)->Title(), std::string("Boiler house"));
    // Entries are numbered without gaps, so slot 5 is entry 1, while the file name keeps the slot
    // number, padded to two digits.
    QCOMPARE(list.Entry(1)->FileName(), std::string("VPIS3605.emm"));
    QCOMPARE(list.Entry(1)->DriverNumber(), 5);
    // The client lives only during discovery.
    QVERIFY(!qibhost::FindClient("_MSGCONFIG").has_value());
  }

  void ThirtyTwoInstances() {
    QByteArray text;
    for (int s = 1; s <= 32; ++s) {
      // Odd slots use EY36LINK and even ones EY24LINK, so slot 32 gets a VPIS2N name.
      text += QByteArray::number(s) + " T" + QByteArray::number(s) +
              (s % 2 ? " EY36LINK" : " EY24LINK") + " /dev/null 9600 8 0 0 100 0\n";
    }
    WriteDefinitions(text);
    const HostApi api = QibcoreHostApi();
    DriverList list(api);
    QCOMPARE(list.Discover(), 0);
    QCOMPARE(list.Count(), 32);
    QCOMPARE(list.Entry(31)->FileName(), std::string("VPIS2N32.emm"));
    QCOMPARE(list.Entry(31)->Title(), std::string("T32"));
  }

  void StartupBoxes_data() {
    QTest::addColumn<QByteArray>("definitions");
    QTest::addColumn<QString>("box");
    // A definition with an unknown library and a file without definitions lead to different boxes.
    QTest::newRow("only unknown kinds")
        << QByteArray("2 X OTHERDRV /dev/null 9600 8 0 0 100 0\n") << "ERROR: No EMM file found";
    QTest::newRow("none at all") << QByteArray("# nothing\n")
                                 << "Error while loading configuration";
  }

  void StartupBoxes() {
    QFETCH(QByteArray, definitions);
    QFETCH(QString, box);
    WriteDefinitions(definitions);
    BoxRecorder boxes;
    // The last callback does nothing, so no sheet can block the test.
    ToolEnvironment env{QibcoreHostApi(), [] { return true; }, [](EMM_PropertySheet&) {}};
    QVERIFY(RunTool(env) != 0);
    QCOMPARE(boxes.Texts(), QStringList{box});
  }

  void HostNotRunningRegistersNoClient() {
    WriteDefinitions("1 A EY36LINK /dev/null 9600 8 0 0 100 0\n");
    BoxRecorder boxes;
    int made = 0;
    HostApi api = QibcoreHostApi();
    // Counts the calls and passes them on to the real function. A count of 0 then shows that
    // RunTool stopped before registering a client.
    api.mkClient = [&made](const char* n, int32_t a, int32_t b, QibClientId* id) {
      ++made;
      return QibMkClient(n, a, b, id);
    };
    // The check callback is null here, and the process name given is one that should not be
    // running.
    ToolEnvironment env{api, nullptr, [](EMM_PropertySheet&) {}, "qibcore-absent"};
    QCOMPARE(RunTool(env), 9);
    QCOMPARE(made, 0);
    QCOMPARE(boxes.Texts(), QStringList{"ERROR: Qibron is not running."});
  }
};

QTEST_MAIN(QibcoreDiscoveryTest)
#include "qibcore_discovery_test.moc"
