#include "case/dropdown.h"

#include "case/ui_manager.h"

namespace kerrow {

void Dropdown::Start() {
  m_Dropdown = windows_.FirstDropdown(ElementId());
  // The window manager has opened the mission already: the list only shows it.
  windows_.SetDropdownValue(m_Dropdown, gs_.GetCurrentScenario() - 1, /*notify=*/false);
  listening_ = true;
  SetLabel();
  OnPress(true);  // the closed list shows its option's text, not the key
}

void Dropdown::SetLabel() {
  for (auto label : windows_.LabelsOf(ElementId())) windows_.SetText(label, lr->FindUIText(windows_.NameOf(label)));
}

void Dropdown::DropdownValueChanged(platform::Element change) {
  ui_.ChangeMission(windows_.DropdownValue(change) + 1);
}

void Dropdown::OnPress(bool primaryButton) {
  if (!primaryButton) return;
  lr->SetFont();
  std::vector<std::string> shown;
  for (const std::string& key : windows_.DropdownOptions(m_Dropdown)) shown.push_back(lr->FindUIText(key));
  windows_.SetDropdownShownTexts(m_Dropdown, shown);
}

void Dropdown::SetDropdownValue(int i) {
  m_Dropdown = windows_.FirstDropdown(ElementId());
  windows_.SetDropdownValue(m_Dropdown, i, /*notify=*/true);
}

}  // namespace kerrow
