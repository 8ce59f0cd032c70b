/*
 * Exercises EmmFile on real files in a temporary directory, from parsing one line to replacing a
 * file that a driver holds open. Reading goes BeginRead, ReadLine or ReadMessage, EndRead; writing
 * goes BeginWrite, WriteLine or WriteMessage, then Commit or Discard. Written lines gather in a
 * copy whose name starts with "~", and the real file changes only at Commit. The tests pin the
 * result codes: 0 for success, 2 when no complete line is left, 3 for a line that does not parse,
 * 4 when a file cannot be opened, 5 when a driver blocks the commit, 8 when nothing is open.
 */
#include "emm_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QtTest>

#include "emm_fixture.h"
#include "platform/files.h"

using msgconfig::EmmFile;
using msgconfig::EmmMessage;
using namespace msgconfig_test;

class EmmFileTest : public QObject {
  Q_OBJECT

 private:
  // One directory serves all the tests, so each test that needs certain contents writes its file
  // first.
  QTemporaryDir dir_;
  std::string Dir() const { return (dir_.path() + "/").toStdString(); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void ParseLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("enabled");
    // Lines arrive as ReadLine gives them, without "\n" but with the "\r" still at the end, which
    // must not upset the flag.
    QTest::newRow("driver line") << QByteArray("0 | VPIS36%02d: started | 1\r") << 0 << 0
                                 << QByteArray("VPIS36%02d: started") << true;
    // Only a flag of 1 switches a message on; 2 counts as off, just like 0.
    QTest::newRow("flag 2 is off")
        << QByteArray("12 | x | 2\r") << 0 << 12 << QByteArray("x") << false;
    QTest::newRow("flag 0") << QByteArray("3 | x | 0") << 0 << 3 << QByteArray("x") << false;
    QTest::newRow("blanks and sign")
        << QByteArray("  -5 | t |   1") << 0 << -5 << QByteArray("t") << true;
    // A number ends at its first character that is not a digit: "9x" gives 9 and "1 trailing"
    // gives 1.
    QTest::newRow("digits then junk")
        << QByteArray("9x | t | 1 trailing") << 0 << 9 << QByteArray("t") << true;
    // The separator is a bar with a blank on both sides. Two of them back to back leave an empty
    // text, which is valid.
    QTest::newRow("empty text") << QByteArray("4 |  | 1") << 0 << 4 << QByteArray("") << true;
    // Only the first two separators split the line. The flag field is then "1 | 0", which reads as
    // 1.
    QTest::newRow("third field keeps separators")
        << QByteArray("7 | a | 1 | 0") << 0 << 7 << QByteArray("a") << true;
    // The literal is split after \xB0 because C is a hex digit and would otherwise become part of
    // the escape.
    QTest::newRow("degree sign kept") << QByteArray(
                                             "8 | 20 \xB0"
                                             "C | 1")
                                      << 0 << 8
                                      << QByteArray(
                                             "20 \xB0"
                                             "C")
                                      << true;
    // A line that fails leaves id -1, text "?" and the message off, which is also how an invalid
    // message looks in the rows below.
    QTest::newRow("empty line") << QByteArray("\r") << 3 << -1 << QByteArray("?") << false;
    // The second bar has no blank behind it, so just one separator is found.
    QTest::newRow("one separator") << QByteArray("7 | a |1") << 3 << -1 << QByteArray("?") << false;
    QTest::newRow("bar without blanks")
        << QByteArray("7|a|1") << 3 << -1 << QByteArray("?") << false;
    QTest::newRow("id not a number")
        << QByteArray("x | t | 1") << 3 << -1 << QByteArray("?") << false;
    // The third field is "b | 1", which does not start with a number. The id 7 was readable but is
    // not kept either.
    QTest::newRow("flag not a number")
        << QByteArray("7 | a | b | 1") << 3 << -1 << QByteArray("?") << false;
  }

  void ParseLine() {
    QFETCH(QByteArray, line);
    QFETCH(int, result);
    QFETCH(int, id);
    QFETCH(QByteArray, text);
    QFETCH(bool, enabled);
    EmmMessage m;
    QCOMPARE(EmmFile::ParseLine(std::string_view(line.constData(), line.size()), m), result);
    QCOMPARE(m.Valid(), result == 0);
    QCOMPARE(m.Id(), id);
    QCOMPARE(QByteArray::fromStdString(m.Text()), text);
    QCOMPARE(m.Enabled(), enabled);
  }

  void WriteMessageGivesDriverBytes() {
    EmmFile file(Dir(), "VPIS3601.emm");
    QCOMPARE(file.BeginWrite(), 0);
    EmmMessage m;
    m.SetId(12);
    m.SetText(
        "x \xB0"
        "C");
    m.SetEnabled(false);
    QCOMPARE(file.WriteMessage(m), 0);
    // Only id and flag change here; the text set before is written again.
    m.SetId(13);
    m.SetEnabled(true);
    QCOMPARE(file.WriteMessage(m), 0);
    QCOMPARE(file.Commit(), 0);
    // The degree sign goes out as the single byte B0, with no conversion to UTF-8, and each line
    // ends in "\r\n".
    QCOMPARE(ReadBytes(Path("VPIS3601.emm")), QByteArray("12 | x \xB0"
                                                         "C | 0\r\n13 | x \xB0"
                                                         "C | 1\r\n"));
    QVERIFY(!QFile::exists(Path("~VPIS3601.emm")));
  }

  void ReadKeepsCarriageReturnAndStopsAtUnfinishedLine() {
    WriteBytes(Path("a.emm"), "0 | a | 1\r\n1 | b | 0");
    EmmFile file(Dir(), "a.emm");
    QCOMPARE(file.BeginRead(), 0);
    std::string line;
    QCOMPARE(file.ReadLine(line), 0);
    QCOMPARE(QByteArray::fromStdString(line), QByteArray("0 | a | 1\r"));
    // The last line has no line end, so it is not given out as a line. Its bytes stay available to
    // ReadRest, so no content is lost.
    QCOMPARE(file.ReadLine(line), 2);
    std::string rest;
    QCOMPARE(file.ReadRest(rest), 0);
    QCOMPARE(QByteArray::fromStdString(rest), QByteArray("1 | b | 0"));
    QCOMPARE(file.EndRead(), 0);
  }

  void NoFileOpen() {
    EmmFile file(Dir(), "none.emm");
    std::string line;
    EmmMessage m;
    QCOMPARE(file.ReadLine(line), 8);
    QCOMPARE(file.ReadMessage(m), 8);
    QVERIFY(!m.Valid());
    QCOMPARE(file.WriteLine("x"), 8);
    QCOMPARE(file.Commit(), 8);
    QCOMPARE(file.BeginRead(), 4);
    // A failed BeginRead leaves nothing open, so EndRead answers 8 like the calls before it.
    QCOMPARE(file.EndRead(), 8);
  }

  void BeginWriteFailsInMissingDirectory() {
    EmmFile file(Dir() + "missing/", "VPIS3601.emm");
    QCOMPARE(file.BeginWrite(), 4);
  }

  void CommitReplacesLeftoverTemporaryCopyAndKeepsMode() {
    WriteBytes(Path("m.emm"), "0 | old | 1\r\n");
    ::chmod(Path("m.emm").toLocal8Bit().constData(), 0640);
    // Longer than the new content on purpose: if BeginWrite did not empty the old copy, its tail
    // would show up in the result.
    WriteBytes(Path("~m.emm"), "leftover junk that is longer than the new content\r\n");
    EmmFile file(Dir(), "m.emm");
    QCOMPARE(file.BeginWrite(), 0);
    QCOMPARE(file.WriteLine("0 | new | 0\r\n"), 0);
    QCOMPARE(file.Commit(), 0);
    QCOMPARE(ReadBytes(Path("m.emm")), QByteArray("0 | new | 0\r\n"));
    QVERIFY(!QFile::exists(Path("~m.emm")));
    struct stat st {};
    QCOMPARE(::stat(Path("m.emm").toLocal8Bit().constData(), &st), 0);
    // The replacement must carry the permissions of the file it replaces; the mask drops the file
    // type bits from st_mode.
    QCOMPARE(st.st_mode & 0777, 0640u);
  }

  void CommitWhileDriverHoldsFile_data() {
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("share");
    QTest::addColumn<int>("result");
    using platform::FileAccess;
    using platform::FileShare;
    QTest::newRow("reader sharing reads")
        << int(FileAccess::kRead) << int(FileShare::kDenyWrite) << 5;
    QTest::newRow("writer") << int(FileAccess::kReadUpdate) << int(FileShare::kDenyWrite) << 5;
    // The sharing mode decides, not the access: a driver that also reads but denies nothing lets
    // the commit through.
    QTest::newRow("reader sharing all") << int(FileAccess::kRead) << int(FileShare::kDenyNone) << 0;
  }

  // The drivers open their file through the platform's sharing rules. The
  // driver holds it past the commit's retry limit, kept short here.
  void CommitWhileDriverHoldsFile() {
    QFETCH(int, access);
    QFETCH(int, share);
    QFETCH(int, result);
    WriteBytes(Path("held.emm"), "0 | old | 1\r\n");
    platform::SharedFile driver;
    QCOMPARE(
        int(driver.Open(Path("held.emm").toStdString(), static_cast<platform::FileAccess>(access),
                        static_cast<platform::FileShare>(share))),
        int(platform::OpenResult::kOk));
    EmmFile file(Dir(), "held.emm");
    file.SetCommitRetry({std::chrono::milliseconds(100), std::chrono::milliseconds(20)});
    QCOMPARE(file.BeginWrite(), 0);
    QCOMPARE(file.WriteLine("0 | new | 0\r\n"), 0);
    // The driver is closed only after this call and on the same thread, so Commit has to give up
    // by itself for the test to go on.
    QCOMPARE(file.Commit(), result);
    driver.Close();
    QCOMPARE(ReadBytes(Path("held.emm")),
             QByteArray(result == 0 ? "0 | new | 0\r\n" : "0 | old | 1\r\n"));
    // A refused commit also removes its temporary copy, so both outcomes leave just the one file.
    QVERIFY(!QFile::exists(Path("~held.emm")));
  }

  void ReadWhileDriverWritesFails() {
    WriteBytes(Path("w.emm"), "0 | old | 1\r\n");
    platform::SharedFile driver;
    QCOMPARE(int(driver.Open(Path("w.emm").toStdString(), platform::FileAccess::kReadUpdate)),
             int(platform::OpenResult::kOk));
    EmmFile file(Dir(), "w.emm");
    QCOMPARE(file.BeginRead(), 4);
    driver.Close();
    // The same object can try again after a failed BeginRead.
    QCOMPARE(file.BeginRead(), 0);
    // While the tool reads, a driver cannot start writing it.
    platform::SharedFile late;
    QCOMPARE(int(late.Open(Path("w.emm").toStdString(), platform::FileAccess::kReadUpdate)),
             int(platform::OpenResult::kShareViolation));
    QCOMPARE(file.EndRead(), 0);
  }

  void DiscardLeavesFileUntouched() {
    WriteBytes(Path("d.emm"), "0 | old | 1\r\n");
    {
      EmmFile file(Dir(), "d.emm");
      QCOMPARE(file.BeginWrite(), 0);
      // Without a line end, this is a write broken off halfway; none of it may reach the real
      // file.
      QCOMPARE(file.WriteLine("0 | half"), 0);
      file.Discard();
    }
    {
      // Destroyed in the middle of a write: same.
      EmmFile file(Dir(), "d.emm");
      QCOMPARE(file.BeginWrite(), 0);
      QCOMPARE(file.WriteLine("0 | half"), 0);
    }
    QCOMPARE(ReadBytes(Path("d.emm")), QByteArray("0 | old | 1\r\n"));
    QVERIFY(!QFile::exists(Path("~d.emm")));
  }

  void DriverSpellingOfTheNameIsUsed() {
    QDir sub(dir_.path());
    sub.mkdir("case");
    // The file on disk and the name given to EmmFile differ in case, which matters on a file
    // system that tells case apart: the existing file has to be found and then replaced under its
    // own name.
    const QString driverName = dir_.filePath("case/vpiS3601.emm");
    WriteBytes(driverName, "0 | a | 1\r\n");
    EmmFile file(Dir() + "case/", "VPIS3601.emm");
    QCOMPARE(file.BeginRead(), 0);
    EmmMessage m;
    QCOMPARE(file.ReadMessage(m), 0);
    QCOMPARE(file.EndRead(), 0);
    QCOMPARE(file.BeginWrite(), 0);
    m.SetEnabled(false);
    QCOMPARE(file.WriteMessage(m), 0);
    QCOMPARE(file.Commit(), 0);
    QCOMPARE(ReadBytes(driverName), QByteArray("0 | a | 0\r\n"));
    // A single entry proves that the commit made no second file in the other spelling and left no
    // temporary copy.
    QCOMPARE(QDir(dir_.filePath("case")).entryList(QDir::Files), QStringList{"vpiS3601.emm"});
  }

  void UnchangedRoundTripIsByteExact() {
    const QByteArray original = DriverShapedFile();
    WriteBytes(Path("VPIS3607.emm"), original);
    EmmFile file(Dir(), "VPIS3607.emm");
    QCOMPARE(file.BeginRead(), 0);
    std::vector<EmmMessage> messages;
    int rc = 0;
    do {
      // A fresh message for each turn, so nothing is carried over from the line before.
      EmmMessage m;
      rc = file.ReadMessage(m);
      if (m.Valid()) messages.push_back(m);
    } while (rc == 0);
    // Any result but 0 ends the loop. The 2 shows that the reading got to the end and did not stop
    // at a bad line.
    QCOMPARE(rc, 2);
    QCOMPARE(file.EndRead(), 0);
    QCOMPARE(messages.size(), size_t{667});
    QCOMPARE(file.BeginWrite(), 0);
    for (const EmmMessage& m : messages) QCOMPARE(file.WriteMessage(m), 0);
    QCOMPARE(file.Commit(), 0);
    // Comparing bytes catches changes in blanks, line ends or text encoding that comparing parsed
    // messages would miss.
    QCOMPARE(ReadBytes(Path("VPIS3607.emm")), original);
  }
};

// These tests need no widgets, so they run without a GUI application object.
QTEST_GUILESS_MAIN(EmmFileTest)
#include "emm_file_test.moc"
