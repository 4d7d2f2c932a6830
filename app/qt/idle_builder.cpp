/*
 * Restarts a 100 ms one-shot timer whenever an application-wide event filter sees input. When the
 * timer runs out, Slice calls the loader once per pass of the event loop until BuildAhead returns
 * false or new input has restarted the timer.
 */
#include "qt/idle_builder.h"

#include <QCoreApplication>
#include <QEvent>

#include "qt/template_loader.h"

namespace kerrow::qt {

IdleBuilder::IdleBuilder(TemplateLoader& loader) : loader_(loader) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietMs);
  connect(&quiet_, &QTimer::timeout, this, [this] { Slice(); });
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

IdleBuilder::~IdleBuilder() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void IdleBuilder::Poke() { quiet_.start(); }

bool IdleBuilder::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::Wheel:
      Poke();
      break;
    default:
      break;
  }
  // The filter just listens; false lets the event go on to its receiver.
  return false;
}

void IdleBuilder::Slice() {
  if (quiet_.isActive()) return;  // input came meanwhile
  if (loader_.BuildAhead()) QTimer::singleShot(0, this, [this] { Slice(); });
}

}  // namespace kerrow::qt
