/*
 * Looks controls up by id in the fixed layout table and scales their dialog units by three halves
 * into pixel rectangles.
 */
#include "view/DialogLayout.h"

namespace ktv {

const DialogControl* FindDialogControl(int32_t id) {
  for (const DialogControl& control : kMainDialogControls) {
    if (control.id == id) {
      return &control;
    }
  }
  return nullptr;
}

Rect ControlRectPixels(const DialogControl& control) {
  const int32_t left = DluToPixels(control.x);
  const int32_t top = DluToPixels(control.y);
  return Rect{left, top, left + DluToPixels(control.width), top + DluToPixels(control.height)};
}

Rect ClientRectPixels() {
  return Rect{0, 0, DluToPixels(kClientWidthDlu), DluToPixels(kClientHeightDlu)};
}

std::array<Rect, 6> GroupFrameRectsPixels() {
  std::array<Rect, 6> rects{};
  for (std::size_t i = 0; i < kGroupFrameIds.size(); ++i) {
    // Each id in kGroupFrameIds needs an entry in kMainDialogControls, because the lookup result
    // is dereferenced unchecked.
    rects[i] = ControlRectPixels(*FindDialogControl(kGroupFrameIds[i]));
  }
  return rects;
}

}  // namespace ktv
