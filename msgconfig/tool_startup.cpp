/*
 * Leads from the host check through driver discovery to the sheet, each stage running only when
 * the one before it succeeded. The first failure puts a string number in error, which selects the
 * text for stderr and the message box and is also the return value. Zero can mean success because
 * the string numbers start at 1.
 */
#include "tool_startup.h"

#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <vector>

#include "driver_list.h"
#include "emm_property_page.h"
#include "emm_property_sheet.h"
#include "message_box.h"
#include "qib_tools.h"
#include "tool_resources.h"

namespace msgconfig {

int RunTool(const ToolEnvironment& environment) {
  char applicationName[kPathSize] = {};
  QibGetApplicationName(applicationName, sizeof applicationName);

  int error = 0;
  uint32_t processId = 0;
  bool hostRunning = false;
  // A supplied check replaces the default entirely, so neither the data directory nor
  // hostProcessName is consulted. In the default branch, a missing or failing getFilePathSufix
  // counts as a host that is not running.
  if (environment.hostRunning) {
    hostRunning = environment.hostRunning();
  } else {
    char directory[kPathSize] = {};
    if (environment.host.getFilePathSufix &&
        environment.host.getFilePathSufix(4, directory, sizeof directory) == QIB_OK)
      hostRunning =
          HostServesDirectory(directory, environment.hostProcessName, &processId) != 0;
  }
  if (!hostRunning) {
    error = kStringHostNotRunning;
  } else {
    DriverList list(environment.host);
    if (list.Discover() != kDiscoverOk) {
      error = kStringLoadError;
    } else if (list.Count() == 0) {
      error = kStringNoEmmFile;
    } else {
      std::vector<int> icons;
      std::vector<QString> titles;
      for (int i = 0; i < list.Count() && i < kMaxDrivers; ++i) {
        icons.push_back(list.Entry(i)->Icon());
        titles.push_back(QString::fromLatin1(list.Entry(i)->Title().c_str()));
      }
      {
        // The sheet borrows the arrays and the pages, so both vectors must be completely filled
        // before data() is taken, as a later push_back could move their storage. Declared last, it
        // is destroyed before the vectors and the list.
        EMM_PropertySheet sheet(list.Count(), icons.data(), titles.data(), kStringCaption, nullptr,
                                0);
        for (int i = 0; i < list.Count(); ++i) sheet.AddPage(list.Page(i));
        if (environment.runSheet) {
          environment.runSheet(sheet);
        } else {
          sheet.DoModal();
        }
      }
    }
  }
  if (error != 0) {
    const QString text =
        FormatToolString(LoadToolString(error), QString::fromLatin1(applicationName));
    // also for a log or a terminal, where a box may go unseen
    std::fprintf(stderr, "msgconfig: %s\n", text.toLocal8Bit().constData());
    ShowMessageBox(nullptr, QMessageBox::Warning, text);
  }
  return error;
}

}  // namespace msgconfig
