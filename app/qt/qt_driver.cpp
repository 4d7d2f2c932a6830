/*
 * Lets another process operate the app through standard input and output, one command to a line. A
 * notifier wakes ReadCommands when input arrives; it gathers bytes until a line is whole and
 * passes that to Run, which looks up visible widgets under the canvas and acts on them. Each
 * command gets one line back that starts with "@@ ", which sets it apart from other output. Clicks
 * and toggles also run the given step before they answer.
 */
#include "qt/qt_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <iostream>
#include <unistd.h>

namespace kerrow::qt {

QtDriver::QtDriver(QtWindowLayer& windows, std::function<std::string()> state, std::function<void()> step)
    : windows_(windows),
      state_(std::move(state)),
      step_(std::move(step)),
      notifier_(STDIN_FILENO, QSocketNotifier::Read) {
  connect(&notifier_, &QSocketNotifier::activated, this, [this] { ReadCommands(); });
}

void QtDriver::ReadCommands() {
  char chunk[4096];
  ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (n <= 0) {
    // The driving side is gone: nothing more will come.
    notifier_.setEnabled(false);
    return;
  }
  buffer_.append(chunk, static_cast<std::size_t>(n));
  // A read may end inside a line or hold several: "state\nqu" runs "state" and keeps "qu" for the
  // next read. The line is taken out of the buffer before it runs, so it cannot run twice.
  for (auto end = buffer_.find('\n'); end != std::string::npos; end = buffer_.find('\n')) {
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    std::string answer = Run(line);  // before writing: running may log
    // endl flushes, so the other side gets the answer at once even through a pipe.
    std::cout << "@@ " << answer << std::endl;
  }
}

std::string QtDriver::Run(const std::string& line) {
  auto space = line.find(' ');
  std::string command = line.substr(0, space);
  std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  QWidget* canvas = windows_.CanvasWidget();
  if (command == "click") {
    QAbstractButton* target = nullptr;
    for (auto* button : canvas->findChildren<QAbstractButton*>()) {
      // Visibility is asked relative to the canvas, so it does not depend on the app's window
      // being shown. Of several matches the last one is taken.
      if (button->property("onClick").toString().toStdString() == rest && button->isVisibleTo(canvas)) target = button;
    }
    if (!target) return "error no visible button bound to " + rest;
    target->click();
    step_();
    return "ok";
  }
  if (command == "type") {
    auto gap = rest.find(' ');
    QString name = QString::fromStdString(rest.substr(0, gap));
    QLineEdit* field = nullptr;
    for (auto* edit : canvas->findChildren<QLineEdit*>(name)) {
      if (edit->isVisibleTo(canvas)) field = edit;
    }
    if (!field) return "error no visible input named " + name.toStdString();
    // Everything after the name's space is the text, further spaces included; a name alone empties
    // the field.
    field->setText(QString::fromStdString(gap == std::string::npos ? std::string() : rest.substr(gap + 1)));
    return "ok";
  }
  if (command == "focus" || command == "text") {
    QWidget* target = nullptr;
    for (auto* widget : canvas->findChildren<QWidget*>(QString::fromStdString(rest))) {
      if (widget->isVisibleTo(canvas)) target = widget;
    }
    if (!target) return "error no visible element named " + rest;
    if (command == "focus") {
      target->setFocus(Qt::OtherFocusReason);
      // Qt can decline the focus, for instance while the window is not active, so the result is
      // asked for.
      return target->hasFocus() ? "ok" : "error the focus did not go there";
    }
    // One answer is one line.
    auto oneLine = [](QString text) { return "text " + text.replace('\\', "\\\\").replace('\n', "\\n").toStdString(); };
    // Backslashes are doubled before line breaks become "\n"; the other order would double the new
    // backslashes too.
    if (auto* label = qobject_cast<QLabel*>(target)) return oneLine(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(target)) return oneLine(edit->text());
    return "error " + rest + " holds no text";
  }
  if (command == "toggle" || command == "checked") {
    QAbstractButton* target = nullptr;
    for (auto* button : canvas->findChildren<QAbstractButton*>(QString::fromStdString(rest))) {
      if (button->isCheckable() && button->isVisibleTo(canvas)) target = button;
    }
    if (!target) return "error no visible toggle named " + rest;
    if (command == "checked") return std::string(target->isChecked() ? "on" : "off") + (target->isEnabled() ? "" : " disabled");
    target->click();
    step_();
    return "ok";
  }
  if (command == "state") return state_();
  if (command == "screenshot") return windows_.Screenshot().save(QString::fromStdString(rest)) ? "ok" : "error not saved";
  if (command == "quit") {
    // This only asks the event loop to end, so the answer is still written.
    QApplication::quit();
    return "ok";
  }
  return "error unknown command " + command;
}

}  // namespace kerrow::qt
