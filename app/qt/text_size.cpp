#include "qt/text_size.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointF>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "qt/label_rendering.h"

namespace kerrow::qt {

namespace {

constexpr char kDesignSize[] = "kerrowDesignPointSize";
constexpr char kAppliedSize[] = "kerrowAppliedTextSize";  // on a root: the percent and floor it shows

bool Shrinks(const QWidget* widget) { return widget->property("textShrinks").toBool(); }

// The text as the label lays it out, an inline icon about a capital wide.
QString Measurable(const QLabel* label) {
  static const QRegularExpression icon(QStringLiteral("<sprite=\"[^\"]*\" index=\\d+>"));
  return LabelText(label).replace(icon, QStringLiteral("M"));
}

// Whether the ink of the label's text stays in its box at `font`: the
// lines as the label lays them out, the room above and below the letters of
// the first and the last line left out.
bool Holds(const QLabel* label, const QFont& font) {
  QFontMetricsF metrics(font);
  QRectF box = label->contentsRect();
  int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
  QString text = Measurable(label);
  QRectF laid = metrics.boundingRect(QRectF(0, 0, box.width(), 100000), flags, text);
  if (laid.width() > box.width() + 0.5) return false;
  int lines = std::max(1, static_cast<int>(std::lround(laid.height() / metrics.lineSpacing())));
  QRectF ink = metrics.tightBoundingRect(text.replace(QLatin1Char('\n'), QLatin1Char(' ')));
  double block = (lines - 1) * metrics.lineSpacing() + metrics.ascent() + metrics.descent();
  double top = box.top() + (box.height() - block) / 2;
  if (label->alignment() & Qt::AlignTop) top = box.top();
  if (label->alignment() & Qt::AlignBottom) top = box.bottom() - block;
  double inkTop = top + metrics.ascent() + ink.top();
  double inkBottom = top + (lines - 1) * metrics.lineSpacing() + metrics.ascent() + ink.bottom();
  return inkTop >= box.top() - 0.5 && inkBottom <= box.bottom() + 1;
}

void SetPointSize(QWidget* widget, double size) {
  QFont font = widget->font();
  if (qFuzzyCompare(font.pointSizeF(), size)) return;
  font.setPointSizeF(size);
  widget->setFont(font);
  if (auto* label = qobject_cast<QLabel*>(widget)) RenderLabel(label);  // icons follow the text size
}

constexpr int kLargestPercent = 150;  // the settings menu's largest step

// A text read at length: it wraps, and scrolls when it grows.
bool IsReadingText(const QLabel* label) {
  if (label->property("readingText").toBool()) return true;
  for (const QWidget* up = label->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
    if (qobject_cast<const QScrollArea*>(up)) return true;
  }
  return false;
}

void Apply(QWidget* widget, int percent, double readingFloor) {
  if (qobject_cast<QComboBox*>(widget->parentWidget())) return;  // part of a closed list's face
  bool ok = false;
  double design = widget->property(kDesignSize).toDouble(&ok);
  if (!ok || design <= 0) return;
  double wanted = design * percent / 100.0;
  if (auto* label = qobject_cast<QLabel*>(widget); label && wanted < readingFloor && IsReadingText(label)) {
    wanted = std::min(readingFloor, design * kLargestPercent / 100.0);
  }
  if (auto* list = qobject_cast<QComboBox*>(widget)) {
    // The closed list keeps its face, whose box holds one option; the open
    // list, which has room, grows.
    QFont font = list->view()->font();
    font.setPointSizeF(wanted);
    list->view()->setFont(font);
    return;
  }
  auto* label = qobject_cast<QLabel*>(widget);
  if (!label || !Shrinks(label) || percent <= 100) {
    SetPointSize(widget, wanted);
    return;
  }
  // The largest size in steps of 5 % that the box holds, never below the design.
  for (int step = percent; step > 100; step -= 5) {
    QFont font = label->font();
    font.setPointSizeF(design * step / 100.0);
    if (Holds(label, font)) {
      SetPointSize(label, font.pointSizeF());
      return;
    }
  }
  SetPointSize(label, design);
}

// A thin ink-brown handle on the paper, in place of the platform's white bar.
void GivePaperScrollBar(QScrollArea* area) {
  area->verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { width: 10px; background: transparent; }"
      "QScrollBar::handle:vertical { background: rgba(60, 40, 20, 0.45); border-radius: 5px; min-height: 40px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

// A reading text keeps its place and scrolls inside it when it grows.
void GiveScrollArea(QLabel* label) {
  QWidget* parent = label->parentWidget();
  if (!parent || qobject_cast<QScrollArea*>(parent->parentWidget())) return;
  auto* area = new QScrollArea(parent);
  area->setObjectName(label->objectName() + QStringLiteral("Scroll"));
  area->setGeometry(label->geometry());
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setFocusPolicy(Qt::NoFocus);
  area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  area->viewport()->setAutoFillBackground(false);
  area->setVisible(!label->isHidden());
  area->stackUnder(label);
  label->setWordWrap(true);
  label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
  area->setWidget(label);
  label->show();
}

}  // namespace

void PrepareTextSize(QWidget* root) {
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* widget : all) {
    bool text = qobject_cast<QLabel*>(widget) || qobject_cast<QLineEdit*>(widget);
    if (!text && !widget->testAttribute(Qt::WA_SetFont)) continue;
    if (!widget->property(kDesignSize).isValid()) widget->setProperty(kDesignSize, widget->font().pointSizeF());
  }
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (label->property("readingText").toBool()) GiveScrollArea(label);
  }
  for (QScrollArea* area : root->findChildren<QScrollArea*>()) GivePaperScrollBar(area);
}

void ApplyTextSize(QWidget* root, int percent, double readingFloorPoints) {
  if (!root) return;
  QList<QWidget*> all = root->findChildren<QWidget*>();
  all.prepend(root);
  for (QWidget* widget : all) Apply(widget, percent, readingFloorPoints);
  root->setProperty(kAppliedSize, QPointF(percent, readingFloorPoints));
}

void KeepTextSize(QWidget* root, int percent, double readingFloorPoints) {
  if (!root) return;
  QVariant applied = root->property(kAppliedSize);
  if (applied.isValid() && applied.toPointF() == QPointF(percent, readingFloorPoints)) return;
  ApplyTextSize(root, percent, readingFloorPoints);
}

double ReadingFloorPoints(double scale, double dotsPerInch) {
  if (scale <= 0 || dotsPerInch <= 0) return 0;
  // In half points, so that a window dragged wider does not refit every text at each pixel.
  return std::ceil(kLegiblePixels / scale * 72.0 / dotsPerInch * 2) / 2;
}

void RefitLabel(QLabel* label, int percent) {
  if (Shrinks(label) && percent > 100) Apply(label, percent, 0);  // a shrinking label is no reading text
}

}  // namespace kerrow::qt
