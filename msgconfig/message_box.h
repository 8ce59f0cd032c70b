// Message boxes go through one function, so that tests can record them
// instead of blocking on a modal box.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace msgconfig {

// caption empty: the system's default caption.
using MessageBoxHandler = std::function<void(QWidget* owner, QMessageBox::Icon icon,
                                             const QString& text, const QString& caption)>;

void ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                    const QString& caption = QString());
// An empty handler restores the modal box.
void SetMessageBoxHandler(MessageBoxHandler handler);

// A resource text with printf placeholders (%s, %d) filled in turn.
QString FormatToolString(const QString& format, const QString& text, int number = 0);

}  // namespace msgconfig
