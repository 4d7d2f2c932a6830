#include "reference/circle_loader.h"

namespace kerrow {

void CircleLoaderState::Frame(double deltaSeconds, bool releasedThisFrame) {
  fill = static_cast<float>(timer / TimeNeededToOpen);
  if (startTimer) timer += deltaSeconds;
  if (timer >= TimeNeededToOpen) {
    startTimer = false;
    IsOpened = true;
    timer = 0;
  }
  if (releasedThisFrame) {
    startTimer = false;
    timer = 0;
  }
}

void CircleLoaderState::PointerOver(bool pressedThisFrame) {
  if (!pressedThisFrame) return;
  // Each press is a hold of its own, whether or not the last one opened.
  IsOpened = false;
  startTimer = true;
}

}  // namespace kerrow
