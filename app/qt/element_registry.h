#pragma once
// The handles the logic holds for widgets: each widget gets one element the
// first time it is asked for, and keeps it while it lives.

#include <QPointer>
#include <QWidget>
#include <unordered_map>

#include "platform/window_layer.h"

namespace kerrow::qt {

class ElementRegistry {
 public:
  platform::Element ElementOf(QWidget* widget);
  // Null for an unknown element or a widget that is gone.
  QWidget* WidgetOf(platform::Element element) const;
  // Drops `widget` and everything under it from later lookups.
  void Forget(QWidget* widget);
  // Drops the entries of widgets that are gone.
  void Prune();

 private:
  std::unordered_map<platform::Element, QPointer<QWidget>> widgets_;
  // The way back; an entry whose widget is gone (its address maybe taken
  // by a new one) no longer matches widgets_ and is replaced.
  std::unordered_map<const QWidget*, platform::Element> elements_;
  platform::Element next_ = 1;
};

}  // namespace kerrow::qt
