#pragma once
// What screen readers see of the canvas: names in the player's language,
// windows as dialogs (messages as alerts) that announce themselves when
// they open, digits and the lead read with their values.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace kerrow::qt {

class CanvasView;

// The widgets of the trees loaded that take their spoken name from a label
// (`accessibleNameFrom`) or from a text key (`accessibleKey`), noted once
// as each tree is built so that naming need not read every widget again.
class SpokenMarks {
 public:
  // Notes the marked widgets of a tree just built.
  void Note(QWidget* root);
  // The living marked widgets in `root`'s tree, `root` included, in the
  // order their trees were built.
  std::vector<QWidget*> NamedFromUnder(const QWidget* root) const { return Under(namedFrom_, root); }
  std::vector<QWidget*> KeyedUnder(const QWidget* root) const { return Under(keyed_, root); }

 private:
  static std::vector<QWidget*> Under(const std::vector<QPointer<QWidget>>& marked, const QWidget* root);
  std::vector<QPointer<QWidget>> namedFrom_, keyed_;
};

// Gives the roots of opened windows the role of a dialog, a message's the
// role of an alert. Once per process; later calls do nothing.
void InstallWindowRoles();
// Tells screen readers that `window` opened, once the handler that opened
// it has named and filled it.
void AnnounceOpened(QWidget* window);
// Keeps the name of a row of boxes read as one word in step with their
// edits, for a tree just loaded.
void FollowValues(QWidget* root);
// The name the logic gives `widget`. One that reads a value says the name,
// then the value, or `blank` for an empty one.
void SetSpokenName(QWidget* widget, const QString& name, const QString& blank);
// `label` got a new text: names what takes its name from it (a button's
// caption, a field's or a window's `accessibleNameFrom`) and, when the label
// reads a value, the label itself. `root` is the window or the canvas that
// holds it; the scene's name goes to the app's view too.
void NameFromLabel(QLabel* label, QWidget* root, QWidget* canvas, CanvasView& view, const SpokenMarks& marks);

}  // namespace kerrow::qt
