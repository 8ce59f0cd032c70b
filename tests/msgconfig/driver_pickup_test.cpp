// A driver library loaded as the host loads it: its .emm file is read and
// saved by the tool, and the running driver takes the change within its
// watcher period.
#include <dlfcn.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <mutex>

#include "emm_fixture.h"
#include "qibcore_host.hpp"
#include "vpi.h"

using namespace msgconfig;
using namespace msgconfig_test;

namespace {

class Ey36Library {
 public:
  Ey36Library() {
    handle_ = dlopen(MSGCONFIG_EY36LINK_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) {
      main_ = reinterpret_cast<VpiMainFunction>(dlsym(handle_, "VpiMain"));
    }
  }
  bool Loaded() const { return main_ != nullptr; }
  int32_t Call(void* instance, uint32_t code, uint32_t driverNumber, void* data) {
    VpiRequest request{instance, code, driverNumber, 0, data};
    return main_(&request);
  }

 private:
  void* handle_ = nullptr;
  VpiMainFunction main_ = nullptr;
};

}  // namespace

class DriverPickupTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString oldDirectory_;
  std::mutex mutex_;
  QStringList lines_;

  int CountLines(const QString& prefix) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const QString& l : lines_) n += l.startsWith(prefix);
    return n;
  }

 private slots:
  void initTestCase() {
    oldDirectory_ = QDir::currentPath();
    // The driver opens its file in the host's current directory.
    QVERIFY(QDir::setCurrent(dir_.path()));
    qibhost::SetErrSink([this](int32_t, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_ << QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    });
  }
  void cleanupTestCase() {
    qibhost::SetErrSink({});
    QDir::setCurrent(oldDirectory_);
  }

  void RunningDriverTakesSavedChange() {
    Ey36Library library;
    QVERIFY2(library.Loaded(), dlerror());
    VpiInfo info{};
    QCOMPARE(library.Call(nullptr, VPI_GET_VPI_INFO, 1, &info), 0);
    std::vector<std::max_align_t> block(info.instanceSize / sizeof(std::max_align_t) + 1);
    StartParams start{};
    std::snprintf(start.portName, sizeof start.portName, "COM1");
    start.usePort = 0;
    QCOMPARE(library.Call(block.data(), VPI_COLD_START, 1, &start), 0);

    // The driver wrote its complete file; the tool shows every line of it.
    const QString file = dir_.filePath("vpiS3601.emm");
    const QByteArray written = ReadBytes(file);
    QCOMPARE(written.count("\r\n"), 667);
    BoxRecorder boxes;
    SheetHarness h(dir_.path(), {"VPIS3601.emm"});
    EMM_PropertyPage& page = h.Page();
    QCOMPARE(page.List()->topLevelItemCount(), 667);
    QVERIFY(boxes.boxes.empty());
    // A save without changes writes the driver's bytes again.
    page.OnApply();
    QCOMPARE(ReadBytes(file), written);

    // Warm starts are reported only while message 452 is enabled; it is not.
    WarmStartParams warm{3};
    QCOMPARE(library.Call(block.data(), VPI_WARM_START, 1, &warm), 0);
    QCOMPARE(CountLines("<Msg ID = 452> "), 0);

    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < page.List()->topLevelItemCount() && row == nullptr; ++i) {
      if (page.List()->topLevelItem(i)->text(0) == "452") row = page.List()->topLevelItem(i);
    }
    QVERIFY(row != nullptr);
    QCOMPARE(row->checkState(0), Qt::Unchecked);
    row->setCheckState(0, Qt::Checked);
    h.sheet->Button(SheetButton::kApply)->click();
    QVERIFY(boxes.boxes.empty());
    QByteArray expected = written;
    expected.replace("Warm Start. Station %d | 0\r\n", "Warm Start. Station %d | 1\r\n");
    QCOMPARE(ReadBytes(file), expected);

    // Within the watcher's period (compressed in this test) the driver reports it.
    QTRY_VERIFY_WITH_TIMEOUT((library.Call(block.data(), VPI_WARM_START, 1, &warm),
                              CountLines("<Msg ID = 452> VPIS3601: Warm Start. Station 3") > 0),
                             20000);
    QCOMPARE(library.Call(block.data(), VPI_END_VPI, 1, nullptr), 0);
  }
};

QTEST_MAIN(DriverPickupTest)
#include "driver_pickup_test.moc"
