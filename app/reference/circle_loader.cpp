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
  if (CanClose) {
    IsOpened = false;
    CanClose = false;
  }
  if (pressedThisFrame && IsOpened) CanClose = true;
  if (pressedThisFrame && !IsOpened) startTimer = true;
}

}  // namespace kerrow
