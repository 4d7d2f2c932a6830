#pragma once
// Drives a running app from its standard input, one command a line, so
// that tests can work the real binary from another process:
//   click BINDING      presses the topmost visible button bound to BINDING
//   type NAME TEXT     sets the text of the visible input field NAME
//   focus NAME         puts the focus in the visible element NAME
//   text NAME          what the visible label or field NAME shows, with
//                      "\\" for a backslash and "\n" for a line break
//   toggle NAME        presses the visible toggle NAME
//   checked NAME       "on" or "off" of the visible toggle NAME, with
//                      " disabled" when it takes no press
//   state              the app's state as one JSON object
//   screenshot FILE    saves the canvas as PNG
//   quit               ends the app as closing its window would
// Every command is answered by one line on standard output starting with
// "@@ ": "@@ ok", "@@ error <why>", or "@@ " and the state.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <string>

#include "qt/qt_window_layer.h"

namespace kerrow::qt {

class QtDriver : public QObject {
 public:
  // `state` makes the answer of "state"; `step` runs one frame after a command.
  QtDriver(QtWindowLayer& windows, std::function<std::string()> state, std::function<void()> step);

 private:
  void ReadCommands();
  std::string Run(const std::string& line);

  QtWindowLayer& windows_;
  std::function<std::string()> state_;
  std::function<void()> step_;
  QSocketNotifier notifier_;
  std::string buffer_;
};

}  // namespace kerrow::qt
