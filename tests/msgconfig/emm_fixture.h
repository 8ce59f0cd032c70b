// Message-enable files and a sheet for the page tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "emm_property_page.h"
#include "emm_property_sheet.h"
#include "message_box.h"
#include "tool_resources.h"

namespace msgconfig_test {

// Builds message-enable files as raw bytes, puts them on disk and opens them in real property
// pages, so that a test can compare what was saved with what it wrote. EmmBytes and
// DriverShapedFile make the bytes, WriteBytes and ReadBytes move them, and SheetHarness loads the
// named files into a sheet. Create the BoxRecorder before the SheetHarness, because showing the
// sheet can already raise a message box.
struct EmmLine {
  int id;
  std::string text;
  int flag;
};

inline QByteArray EmmBytes(const std::vector<EmmLine>& lines) {
  QByteArray bytes;
  for (const EmmLine& l : lines) {
    bytes += QByteArray::number(l.id) + " | " + QByteArray::fromStdString(l.text) + " | " +
             QByteArray::number(l.flag) + "\r\n";
  }
  return bytes;
}

// A file shaped like the one the EY3600 driver writes: 667 lines, texts with
// the driver prefix, some with the degree sign, a mix of flags.
inline QByteArray DriverShapedFile(int count = 667) {
  std::vector<EmmLine> lines;
  for (int id = 0; id < count; ++id) {
    std::string text = "VPIS36%02d: message " + std::to_string(id);
    // Ids 0 and 77 get both additions, 7 and 11 one each. The literal is split after \xB0 because
    // a hex escape would also take the C as a digit.
    if (id % 7 == 0)
      text +=
          " temperature %.1f \xB0"
          "C out of range";
    if (id % 11 == 0) text += " Timeout on port %s";
    lines.push_back({id, text, id % 3 == 0 ? 0 : 1});
  }
  return EmmBytes(lines);
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

// Returns empty bytes for a file that cannot be opened, so a missing file looks like an empty one;
// check existence separately.
inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

struct RecordedBox {
  QMessageBox::Icon icon;
  QString text;
  QWidget* owner;
};

// Records message boxes instead of running them.
class BoxRecorder {
 public:
  BoxRecorder() {
    // The handler holds this, so a recorder must stay at its address until its destructor clears
    // the handler.
    msgconfig::SetMessageBoxHandler(
        [this](QWidget* owner, QMessageBox::Icon icon, const QString& text, const QString&) {
          boxes.push_back({icon, text, owner});
        });
  }
  ~BoxRecorder() { msgconfig::SetMessageBoxHandler({}); }
  QStringList Texts() const {
    QStringList t;
    for (const RecordedBox& b : boxes) t << b.text;
    return t;
  }
  std::vector<RecordedBox> boxes;
};

// A sheet with one page per file name, shown on the offscreen platform.
class SheetHarness {
 public:
  SheetHarness(const QString& directory, const QStringList& fileNames, bool show = true) {
    for (const QString& name : fileNames) {
      auto page = std::make_unique<msgconfig::EMM_PropertyPage>();
      page->SetFile((directory + "/").toStdString(), name.toStdString());
      pages.push_back(std::move(page));
      icons.push_back(msgconfig::kIconEy36);
      titles.push_back(QStringLiteral("Title ") + name);
    }
    // The sheet gets raw pointers into icons and titles, so both are filled before this call.
    sheet = std::make_unique<msgconfig::EMM_PropertySheet>(
        static_cast<int>(pages.size()), icons.data(), titles.data(), msgconfig::kStringCaption);
    for (auto& page : pages) sheet->AddPage(page.get());
    if (show) sheet->show();
  }
  msgconfig::EMM_PropertyPage& Page(int i = 0) { return *pages[static_cast<size_t>(i)]; }

  std::vector<std::unique_ptr<msgconfig::EMM_PropertyPage>> pages;
  std::vector<int> icons;
  std::vector<QString> titles;
  // Declared last and so destroyed first, while the pages and arrays it was given still exist.
  std::unique_ptr<msgconfig::EMM_PropertySheet> sheet;
};

}  // namespace msgconfig_test
