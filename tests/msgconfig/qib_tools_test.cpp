/*
 * Checks the tool's helpers: wildcard matching, the search for a running process, the test whether
 * a host serves a data directory, and two small queries. The process tests use the test program
 * itself as the one to be found, under the name the kernel gives it. For the host test a forked
 * child plays the host by holding a lock on the pid file.
 */
#include "qib_tools.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

using namespace msgconfig;

class QibToolsTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs Match once for each row added here.
  void Match_data() {
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("exact") << QByteArray("12") << QByteArray("12") << true;
    QTest::newRow("whole text only") << QByteArray("12") << QByteArray("123") << false;
    QTest::newRow("prefix star") << QByteArray("1*") << QByteArray("123") << true;
    QTest::newRow("star matches none") << QByteArray("12*") << QByteArray("12") << true;
    QTest::newRow("question mark one") << QByteArray("1?3") << QByteArray("123") << true;
    QTest::newRow("question mark not none") << QByteArray("12?") << QByteArray("12") << false;
    QTest::newRow("inner word") << QByteArray("*TIME*OUT*") << QByteArray("A TIME-OUT B") << true;
    QTest::newRow("backtracks") << QByteArray("*AB") << QByteArray("AAAB") << true;
    QTest::newRow("case sensitive") << QByteArray("*timeout*") << QByteArray("TIMEOUT") << false;
    QTest::newRow("only stars") << QByteArray("**") << QByteArray("") << true;
    QTest::newRow("empty pattern") << QByteArray("") << QByteArray("x") << false;
    // The literals are split because a hex escape takes every hex digit that follows, and C is
    // one: "\xB0C" would be a single escape.
    QTest::newRow("single-byte text") << QByteArray(
                                             "*\xB0"
                                             "C")
                                      << QByteArray(
                                             "20 \xB0"
                                             "C")
                                      << true;
  }

  void Match() {
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, text);
    QFETCH(bool, matches);
    QCOMPARE(match(pattern.constData(), text.constData()) != 0, matches);
  }

  void SearchProcessFindsRunningProgramByName() {
    std::ifstream comm("/proc/self/comm");
    std::string self;
    std::getline(comm, self);
    uint32_t pid = 0;
    QVERIFY(SearchProcess(self.c_str(), &pid) != 0);
    QVERIFY(pid != 0);
    // A name with .exe finds the same program, while an extra x below does not: apart from that
    // suffix the whole name counts.
    QVERIFY(SearchProcess((self + ".exe").c_str(), &pid) != 0);
    QCOMPARE(SearchProcess("no-such-program-here", &pid), 0);
    QCOMPARE(SearchProcess((self + "x").c_str(), &pid), 0);
  }

  void HostIsTheOneServingTheDataDirectory() {
    std::ifstream comm("/proc/self/comm");
    std::string self;
    std::getline(comm, self);
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    uint32_t pid = 0;
    QCOMPARE(HostServesDirectory(path, self.c_str(), &pid), 0);  // no pid file
    {
      // The inner scope closes the stream, so the file is written before the check. Its number
      // alone proves nothing without a lock.
      std::ofstream stale(path + "/qibcore.pid");
      stale << "1\n";
    }
    QCOMPARE(HostServesDirectory(path, self.c_str(), &pid), 0);  // nobody holds it

    // a child of the same name holds the lock, as a running host does
    int ready[2], done[2];
    QVERIFY(::pipe(ready) == 0 && ::pipe(done) == 0);
    // A record lock belongs to a process and never conflicts with its owner's own requests, so
    // another process must hold it. The fork keeps the program name that the check compares.
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open((path + "/qibcore.pid").c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      char c = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(done[0], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has tried the lock; 'y' means it holds it, so the checks below cannot
    // run too early.
    QCOMPARE(::read(ready[0], &c, 1), ssize_t{1});
    QCOMPARE(c, 'y');
    QCOMPARE(HostServesDirectory(path, self.c_str(), &pid), 1);
    // The file still says 1, so the process number comes from the holder of the lock and not from
    // the text.
    QCOMPARE(pid, static_cast<uint32_t>(child));
    QCOMPARE(HostServesDirectory(path, "qibcore", &pid), 0);  // another program
    QCOMPARE(HostServesDirectory(path + "/elsewhere", self.c_str(), &pid), 0);
    (void)!::write(done[1], &c, 1);
    // The lock goes when the child ends, so waiting for it makes the last check certain to find
    // none.
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    QCOMPARE(HostServesDirectory(path, self.c_str(), &pid), 0);  // ended
  }

  void ListControlVersionTurnsFilterFieldsOn() {
    // The major version sits above the lower 16 bits: 5 * 65536 = 327680 stands for 5.0.
    QVERIFY(GetDllVersion("COMCTL32.DLL") >= 5u * 65536u);
  }

  void ApplicationNameIsBoundedAndNamesTheHost() {
    char name[260];
    QibGetApplicationName(name, sizeof name);
    QCOMPARE(QByteArray(name), QByteArray("Qibron"));
    // Four bytes hold three characters and the terminating zero.
    char small[4];
    QibGetApplicationName(small, sizeof small);
    QCOMPARE(QByteArray(small), QByteArray("Qib"));
  }
};

QTEST_GUILESS_MAIN(QibToolsTest)
#include "qib_tools_test.moc"
