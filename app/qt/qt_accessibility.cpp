/*
 * Works out what a screen reader says for a widget from properties set on it and from the text it
 * shows. SetSpokenName stores the parts of a name and UpdateSpokenName joins them with the current
 * value, again after each edit in a row wired by FollowValues and each new label text passed to
 * NameFromLabel. A tree has to go through SpokenMarks::Note before NameFromLabel can find the
 * widgets in it that borrow a label's text. Roles of windows come from a factory installed once,
 * and openings are announced from the event loop.
 */
#include "qt/qt_accessibility.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "qt/canvas_view.h"
#include "qt/input_gate.h"
#include "qt/label_rendering.h"

namespace kerrow::qt {

namespace {

// The parts are kept apart from the accessible name because that one already has the value in it;
// building on it would add a second value with every edit.
constexpr char kNameProperty[] = "kerrowSpokenName";
constexpr char kBlankProperty[] = "kerrowSpokenBlank";

bool ReadsValue(const QWidget* widget) { return widget->property("accessibleValue").toBool(); }
bool IsMessage(const QWidget* widget) { return widget->property("kind").toString() == QStringLiteral("BadEntry"); }

// A text as a reader says it: no inline icons, one line.
QString Spoken(const QString& text) {
  static const QRegularExpression sprite(QStringLiteral("<sprite=\"[A-Za-z0-9_]+\" index=\\d+>"));
  QString plain = text;
  plain.remove(sprite);
  // Qt does not count the zero-width space as white space, so simplified() would leave it and a
  // label holding nothing else would not pass as empty.
  plain.remove(QChar(0x200B));
  plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return plain.simplified();
}

// A plain widget that may become a window's root: its role is asked anew
// each time, since the reader may meet it before it opens.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
  QAccessible::Role role() const override {
    if (!InputGate::IsWindow(widget())) return QAccessible::Client;
    return IsMessage(widget()) ? QAccessible::AlertMessage : QAccessible::Dialog;
  }
};

// Null passes the question on to Qt's other factories. The exact class name keeps buttons, labels
// and other widgets with a class of their own on Qt's interfaces for them. Qt owns the object
// returned.
QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
  if (className != QStringLiteral("QWidget") || !object || !object->isWidgetType()) return nullptr;
  return new WindowAccessible(static_cast<QWidget*>(object));
}

// For the name "Lead" and boxes "a", "", "c" this gives "Lead: ac"; with all boxes empty, the
// blank text follows the colon. A widget without a stored name is left alone, so a name that
// NameFromLabel gave it stays.
void UpdateSpokenName(QWidget* widget) {
  QString name = Spoken(widget->property(kNameProperty).toString());
  if (name.isEmpty()) return;
  if (!ReadsValue(widget)) {
    widget->setAccessibleName(name);
    return;
  }
  QString value;
  QList<QLineEdit*> boxes = widget->findChildren<QLineEdit*>();
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    value = Spoken(LabelText(label));
  } else {
    for (QLineEdit* box : boxes) value += Spoken(box->text());
  }
  QString spoken = name + QStringLiteral(": ") + (value.isEmpty() ? widget->property(kBlankProperty).toString() : value);
  widget->setAccessibleName(spoken);
  // Each box of the lead reads the whole word.
  for (QLineEdit* box : boxes) box->setAccessibleName(spoken);
}

}  // namespace

void InstallWindowRoles() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Qt keeps the interface it has made for an object, so a widget that a reader met before this
  // call keeps its old role.
  QAccessible::installFactory(WindowFactory);
}

void AnnounceOpened(QWidget* window) {
  // The window is the timer's context: if it is destroyed before the event loop runs again, the
  // call is dropped and the captured pointer is not used.
  QTimer::singleShot(0, window, [window] {
    QAccessibleEvent event(window, IsMessage(window) ? QAccessible::Alert : QAccessible::DialogStart);
    QAccessible::updateAccessibility(&event);
  });
}

void FollowValues(QWidget* root) {
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* row : all) {
    // Labels are skipped because NameFromLabel refreshes them when their text changes.
    if (!ReadsValue(row) || qobject_cast<QLabel*>(row)) continue;
    for (QLineEdit* box : row->findChildren<QLineEdit*>()) {
      // Each call adds connections, so a tree should pass through here once. The row as context
      // ends them when it goes.
      QObject::connect(box, &QLineEdit::textChanged, row, [row = QPointer<QWidget>(row)] {
        if (row) UpdateSpokenName(row);
      });
    }
  }
}

void SetSpokenName(QWidget* widget, const QString& name, const QString& blank) {
  // The same name again: what it says follows its value already (see FollowValues, NameFromLabel).
  if (widget->property(kNameProperty).toString() == name && widget->property(kBlankProperty).toString() == blank &&
      !name.isEmpty()) {
    return;
  }
  // Both parts have to be stored before the update, which reads them back from the widget.
  widget->setProperty(kNameProperty, name);
  widget->setProperty(kBlankProperty, blank);
  UpdateSpokenName(widget);
}

void SpokenMarks::Note(QWidget* root) {
  // Widgets of closed windows are dropped here, so the lists do not grow with every window opened.
  std::erase_if(namedFrom_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  std::erase_if(keyed_, [](const QPointer<QWidget>& w) { return w.isNull(); });
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* widget : all) {
    if (!widget->property("accessibleNameFrom").toString().isEmpty()) namedFrom_.emplace_back(widget);
    if (!widget->property("accessibleKey").toString().isEmpty()) keyed_.emplace_back(widget);
  }
}

// Climbs from each marked widget instead of searching down from `root`, so the cost follows the
// number of marks and not the size of the tree. A destroyed widget gives null and is passed over.
std::vector<QWidget*> SpokenMarks::Under(const std::vector<QPointer<QWidget>>& marked, const QWidget* root) {
  std::vector<QWidget*> out;
  if (!root) return out;
  for (const QPointer<QWidget>& widget : marked) {
    // Up through every parent, windows of their own included, as findChildren goes down.
    for (QWidget* up = widget.data(); up; up = up->parentWidget()) {
      if (up == root) {
        out.push_back(widget.data());
        break;
      }
    }
  }
  return out;
}

void NameFromLabel(QLabel* label, QWidget* root, QWidget* canvas, CanvasView& view, const SpokenMarks& marks) {
  if (ReadsValue(label)) UpdateSpokenName(label);
  QString spoken = Spoken(LabelText(label));
  // A button drawn with a caption on it says its caption.
  for (QWidget* up = label->parentWidget(); up && up != canvas; up = up->parentWidget()) {
    auto* button = qobject_cast<QAbstractButton*>(up);
    if (!button) continue;
    // A button with a text or a stored name of its own keeps it. Only the nearest button above the
    // label is looked at.
    if (button->text().isEmpty() && button->property(kNameProperty).toString().isEmpty()) {
      // All its captions, in order: "Text size 125 %".
      QStringList captions;
      for (QLabel* caption : button->findChildren<QLabel*>()) {
        QString said = Spoken(LabelText(caption));
        if (!said.isEmpty()) captions << said;
      }
      button->setAccessibleName(captions.join(QLatin1Char(' ')));
    }
    break;
  }
  // An emptied label does not blank the names taken from it; they keep the last text.
  if (spoken.isEmpty() || !root) return;
  for (QWidget* named : marks.NamedFromUnder(root)) {
    // The list is split at commas without trimming, so a space beside a comma would keep that
    // label from matching. With several sources, the one changed last gives the name.
    QStringList sources = named->property("accessibleNameFrom").toString().split(QLatin1Char(','));
    if (!sources.contains(label->objectName())) continue;
    named->setAccessibleName(spoken);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(named)) area->viewport()->setAccessibleName(spoken);
    if (named == canvas) {
      // The app's window and its view say the scene's name too.
      view.setAccessibleName(spoken);
      view.viewport()->setAccessibleName(spoken);
    }
  }
}

}  // namespace kerrow::qt
