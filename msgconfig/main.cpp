/*
 * Deals with the help option and the display check before any Qt object exists, then fills a
 * ToolEnvironment with the qibcore calls and leaves the rest to RunTool. The fields not set here
 * keep their defaults, so the real host is looked for and the sheet runs modally.
 */
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_api.h"
#include "tool_resources.h"
#include "tool_startup.h"

namespace {

constexpr const char* kUsage =
    "usage: msgconfig [-h|--help]\n"
    "Chooses which numbered messages each configured driver instance reports.\n"
    "It edits the .emm files of the host's data directory: QIBCORE_DATA_DIR, or the\n"
    "current directory, where a running qibcore must serve.\n";

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  // QApplication aborts the process itself when it cannot open a display, so this test must come
  // before it is constructed.
  if (!HasDisplay()) {
    std::fputs("msgconfig: no display to show its window on (DISPLAY and WAYLAND_DISPLAY are "
               "not set); run it on the desktop, or through ssh -X\n",
               stderr);
    return 69;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("msgconfig"));
  QApplication::setWindowIcon(msgconfig::LoadToolIcon(msgconfig::kIconApplication));
  msgconfig::ToolEnvironment environment;
  environment.host = msgconfig::QibcoreHostApi();
  // RunTool returns a string number, such as 9, which becomes exit status 1.
  return msgconfig::RunTool(environment) == 0 ? 0 : 1;
}
