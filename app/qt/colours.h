#pragma once
// Colours of text and pictures, kept as widget properties. A text colour
// is read back from the property, else from the palette Qt built out of
// the template's style sheet; a picture's colour is a tint over it.

#include <QColor>
#include <QWidget>

namespace kerrow::qt {

// Whether `widget` draws text whose colour the logic may change.
bool HasTextColour(const QWidget* widget);
QColor TextColourOf(QWidget* widget);
void SetTextColourOf(QWidget* widget, const QColor& colour);
// Takes note of a freshly loaded widget's design-time style.
void AdoptDesignStyle(QWidget* widget);

// Invalid when never tinted.
QColor ImageColourOf(const QWidget* widget);
void SetImageColourOf(QWidget* widget, const QColor& colour);

}  // namespace kerrow::qt
