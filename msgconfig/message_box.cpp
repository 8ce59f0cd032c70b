/*
 * Shows message boxes through a replaceable handler and fills in resource texts. A handler that is
 * set receives the caption as given, even empty; the modal box, used when there is none,
 * substitutes its own.
 */
#include "message_box.h"

#include <QCoreApplication>

namespace msgconfig {
namespace {

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

void ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                    const QString& caption) {
  if (Handler()) {
    Handler()(owner, icon, text, caption);
    return;
  }
  QMessageBox box(icon, caption.isEmpty() ? QStringLiteral("Error") : caption, text,
                  QMessageBox::Ok, owner);
  box.exec();
}

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

// Each %s takes text and each %d takes number, while other percent signs stay. The format "%s: %d"
// with "a.emm" and 5 gives "a.emm: 5".
QString FormatToolString(const QString& format, const QString& text, int number) {
  QString result;
  for (int i = 0; i < format.size(); ++i) {
    if (format[i] == QLatin1Char('%') && i + 1 < format.size()) {
      const QChar kind = format[i + 1];
      if (kind == QLatin1Char('s')) {
        result += text;
        ++i;
        continue;
      }
      if (kind == QLatin1Char('d')) {
        result += QString::number(number);
        ++i;
        continue;
      }
    }
    result += format[i];
  }
  return result;
}

}  // namespace msgconfig
