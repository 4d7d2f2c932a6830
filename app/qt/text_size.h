#pragma once
// The player's text size. Every font of a template is drawn at a share of
// its design size; reading texts wrap and scroll in their boxes, a label
// marked `textShrinks` takes the largest size up to that share that its
// box holds, and every other label is made to hold the largest one (the
// content check measures it). A closed drop-down keeps its face; its open
// list grows.

class QLabel;
class QWidget;

namespace kerrow::qt {

// Keeps the design sizes of the fonts of a tree just loaded and gives its
// reading texts (labels marked `readingText`) a scroll area of their own;
// every scroll area of the tree gets the paper's scroll bar.
void PrepareTextSize(QWidget* root);
// Draws every text of the tree at `percent` of its design size, a reading
// text (one marked `readingText` or inside a scroll area) at least at
// `readingFloorPoints`, though never past the largest share a player can pick.
void ApplyTextSize(QWidget* root, int percent, double readingFloorPoints = 0);
// ApplyTextSize, unless the last one on `root` gave the tree these sizes
// (a window built ahead at the size the player still has).
void KeepTextSize(QWidget* root, int percent, double readingFloorPoints);
// The smallest point size a reading text may take in a canvas shown at
// `scale` on a display of `dotsPerInch`: `kLegiblePixels` on the screen.
double ReadingFloorPoints(double scale, double dotsPerInch);
constexpr double kLegiblePixels = 16;
// A label's text changed: a shrinking one fits it anew.
void RefitLabel(QLabel* label, int percent);

}  // namespace kerrow::qt
