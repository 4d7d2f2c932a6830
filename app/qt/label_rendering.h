#pragma once
// Label texts keep the inline-icon markup (<sprite="name" index=0>); what a
// label draws is that text with each icon as an image at text size.

#include <QLabel>
#include <QString>

namespace kerrow::qt {

// The text the logic set on a label, markup included.
QString LabelText(const QWidget* label);
// Keeps `text` as the label's text and draws it.
void SetLabelText(QLabel* label, const QString& text);
// Draws the label's text again, e.g. after its font changed.
void RenderLabel(QLabel* label);
// Takes over the design-time text of a freshly loaded label.
void AdoptDesignText(QLabel* label);

// Turns a label text with inline-icon markup into the rich text Qt draws:
// each <sprite="name" index=0> becomes the sprite image at `iconPixels`.
QString LabelRichText(const QString& text, int iconPixels, bool* hasIcons);

}  // namespace kerrow::qt
