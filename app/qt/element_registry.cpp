#include "qt/element_registry.h"

#include <QVariant>

namespace kerrow::qt {

namespace {
constexpr const char* kElementProperty = "kerrowElement";
}

platform::Element ElementRegistry::ElementOf(QWidget* widget) {
  if (!widget) return platform::kNoElement;
  bool ok = false;
  platform::Element known = widget->property(kElementProperty).toULongLong(&ok);
  if (ok && known != platform::kNoElement && WidgetOf(known) == widget) return known;
  platform::Element element = next_++;
  widgets_[element] = widget;
  widget->setProperty(kElementProperty, QVariant::fromValue<qulonglong>(element));
  return element;
}

QWidget* ElementRegistry::WidgetOf(platform::Element element) const {
  auto it = widgets_.find(element);
  return it == widgets_.end() ? nullptr : it->second.data();
}

void ElementRegistry::Forget(QWidget* widget) {
  QList<QWidget*> gone = widget->findChildren<QWidget*>();
  gone.prepend(widget);
  for (QWidget* w : gone) {
    bool ok = false;
    platform::Element element = w->property(kElementProperty).toULongLong(&ok);
    if (ok) widgets_.erase(element);
  }
}

void ElementRegistry::Prune() {
  std::erase_if(widgets_, [](const auto& entry) { return !entry.second; });
}

}  // namespace kerrow::qt
