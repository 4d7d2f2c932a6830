#pragma once
// Fingers on the canvas. A control answers a finger over a touch area of at
// least kMinTouchSide canvas pixels each way, centred on its drawing, which
// keeps its look; where two such areas would overlap the gap between the
// drawings is split between them, and an area the cut left short takes
// the room free on its far side. A sideways swipe on a puzzle page moves
// to the next or previous puzzle as the arrows do.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

namespace kerrow::qt {

class CanvasView;
class QtWindowLayer;

// 9 mm on a 6.1-inch 20:9 phone held in landscape (about 0.058 mm a canvas pixel).
inline constexpr int kMinTouchSide = 155;
// How far a finger travels sideways, in canvas pixels, to count as a swipe.
inline constexpr int kSwipeDistance = 220;

// The touch areas of controls drawn at `drawn`: each grown to `minSide`,
// then cut back so that no two overlap, then grown away from the cut where
// room is free. Drawings that overlap each other keep their grown areas.
std::vector<QRect> SpreadTouchAreas(const std::vector<QRect>& drawn, int minSide = kMinTouchSide);

struct TouchArea {
  QWidget* control;
  QRect drawn;  // canvas pixels
  QRect area;
};

class TouchInput : public QObject {
 public:
  TouchInput(CanvasView& view, QtWindowLayer& layer);

  // The controls of the window holding `widget` (the scene's own ones for
  // a scene element) with their touch areas.
  std::vector<TouchArea> AreasOf(QWidget* widget) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPoint CanvasPoint(QPoint viewportPoint) const;
  QWidget* ControlAt(QPoint canvasPoint) const;
  bool Swipe(QPoint from, QPoint to);

  CanvasView& view_;
  QtWindowLayer& layer_;
  QPoint pressedAt_;
  bool pressed_ = false;
  QPointer<QWidget> redirected_;  // the control a finger beside its drawing holds
};

}  // namespace kerrow::qt
