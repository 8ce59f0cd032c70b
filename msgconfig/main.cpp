/*
 * Starts the Qt application, binds the real host calls and hands control to RunTool; once that
 * returns, the process exits with 0.
 */
#include <QApplication>

#include "host_api.h"
#include "tool_resources.h"
#include "tool_startup.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("msgconfig"));
  QApplication::setWindowIcon(msgconfig::LoadToolIcon(msgconfig::kIconApplication));
  msgconfig::ToolEnvironment environment;
  environment.host = msgconfig::QibcoreHostApi();
  msgconfig::RunTool(environment);
  return 0;
}
