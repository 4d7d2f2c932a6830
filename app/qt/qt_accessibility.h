#pragma once
// What screen readers see of the canvas: names in the player's language,
// windows as dialogs (messages as alerts) that announce themselves when
// they open, digits and the lead read with their values.

#include <QString>

class QLabel;
class QWidget;

namespace kerrow::qt {

class CanvasView;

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
void NameFromLabel(QLabel* label, QWidget* root, QWidget* canvas, CanvasView& view);

}  // namespace kerrow::qt
