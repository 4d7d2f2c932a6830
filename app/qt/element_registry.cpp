/*
 * Hands out numbers as handles for widgets, using one map from number to guarded pointer and one
 * from address to number. An address entry counts only while its number still leads back to that
 * widget, so a new widget at a freed address gets a fresh number.
 */
#include "qt/element_registry.h"

namespace kerrow::qt {

platform::Element ElementRegistry::ElementOf(QWidget* widget) {
  if (!widget) return platform::kNoElement;
  auto known = elements_.find(widget);
  if (known != elements_.end() && WidgetOf(known->second) == widget) return known->second;
  platform::Element element = next_++;
  widgets_[element] = widget;
  elements_[widget] = element;
  return element;
}

QWidget* ElementRegistry::WidgetOf(platform::Element element) const {
  auto it = widgets_.find(element);
  return it == widgets_.end() ? nullptr : it->second.data();
}

// A forgotten widget that is still alive gets a new element when asked for again.
void ElementRegistry::Forget(QWidget* widget) {
  QList<QWidget*> gone = widget->findChildren<QWidget*>();
  gone.prepend(widget);
  for (QWidget* w : gone) {
    auto known = elements_.find(w);
    if (known == elements_.end()) continue;
    widgets_.erase(known->second);
    elements_.erase(known);
  }
}

void ElementRegistry::Prune() {
  std::erase_if(widgets_, [](const auto& entry) { return !entry.second; });
  std::erase_if(elements_, [this](const auto& entry) { return WidgetOf(entry.second) != entry.first; });
}

}  // namespace kerrow::qt
