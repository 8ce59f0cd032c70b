// Apply meeting a running driver's watcher, which holds the file sharing reads
// only for its brief read: the commit waits it out instead of failing at once.
#include <QtTest>
#include <chrono>
#include <future>

#include "emm_file.h"
#include "emm_fixture.h"
#include "platform/files.h"

using msgconfig::EmmFile;
using namespace msgconfig_test;
using namespace std::chrono_literals;

class EmmCommitRetryTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::string Dir() const { return (dir_.path() + "/").toStdString(); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private slots:
  void CommitSucceedsOnceTheDriverReleasesTheFile() {
    WriteBytes(Path("w.emm"), "0 | old | 1\r\n");
    platform::SharedFile driver;
    QCOMPARE(int(driver.Open(Path("w.emm").toStdString(), platform::FileAccess::kRead,
                             platform::FileShare::kDenyWrite)),
             int(platform::OpenResult::kOk));
    EmmFile file(Dir(), "w.emm");  // the default retry, as Apply uses it
    QCOMPARE(file.BeginWrite(), 0);
    QCOMPARE(file.WriteLine("0 | new | 0\r\n"), 0);
    std::future<int> commit = std::async(std::launch::async, [&file] { return file.Commit(); });

    // While the driver reads, the commit neither fails nor replaces the file.
    QCOMPARE(commit.wait_for(200ms), std::future_status::timeout);
    QCOMPARE(ReadBytes(Path("w.emm")), QByteArray("0 | old | 1\r\n"));
    driver.Close();

    QCOMPARE(commit.wait_for(10s), std::future_status::ready);
    QCOMPARE(commit.get(), 0);
    QCOMPARE(ReadBytes(Path("w.emm")), QByteArray("0 | new | 0\r\n"));
    QVERIFY(!QFile::exists(Path("~w.emm")));
  }
};

QTEST_GUILESS_MAIN(EmmCommitRetryTest)
#include "emm_commit_retry_test.moc"
