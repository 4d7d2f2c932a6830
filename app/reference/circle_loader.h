#pragma once
// The hold-to-open circle's states: a press over it starts a hold, the fill
// grows to full over TimeNeededToOpen seconds and the circle opens; a
// release anywhere before that empties it. A press over an open circle
// leaves the open state and starts the next hold at once.

namespace kerrow {

class CircleLoaderState {
 public:
  // `timeNeededToOpen` in seconds, positive.
  explicit CircleLoaderState(int timeNeededToOpen) : TimeNeededToOpen(timeNeededToOpen > 0 ? timeNeededToOpen : 1) {}

  // Every frame, before the pointer step. The fill shown is the timer as it
  // stood before this frame's time is added: it lags one frame.
  void Frame(double deltaSeconds, bool releasedThisFrame);
  // Every frame in which the pointer is over the circle, after Frame.
  void PointerOver(bool pressedThisFrame);

  float Fill() const { return fill; }

  float fill = 0;  // of the circle image, 0 to 1
  bool IsOpened = false;
  double timer = 0;
  bool startTimer = false;
  int TimeNeededToOpen;
};

}  // namespace kerrow
