#pragma once

// The main window's layout in dialog units and the one mapping to pixels.

#include <array>
#include <cstdint>

#include "view/Rect.h"

namespace ktv {

// Dialog units of the window font (base units 6 x 12) to pixels, rounded down.
constexpr int32_t DluToPixels(int32_t dlu) {
  return dlu * 3 / 2;
}

struct DialogControl {
  int32_t id = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

inline constexpr int32_t kClientWidthDlu = 671;
inline constexpr int32_t kClientHeightDlu = 398;

inline constexpr int32_t kPlotFrameId = 1003;
inline constexpr int32_t kBannerBoxId = 1031;
// The five group frames and then the banner box, in the order the drawing uses them.
inline constexpr std::array<int32_t, 6> kGroupFrameIds = {1021, 1022, 1023, 1030, 1032, 1031};

// Every control of the main window, positions and sizes in dialog units.
inline constexpr std::array<DialogControl, 32> kMainDialogControls = {{
    {1011, 12, 30, 18, 18},   {1002, 12, 66, 54, 50},   {1018, 12, 126, 54, 174},
    {1001, 12, 156, 54, 14},  {1014, 54, 156, 10, 14},  {1020, 12, 186, 54, 14},
    {1019, 12, 216, 30, 8},   {1006, 12, 240, 54, 84},  {1010, 12, 270, 54, 14},
    {1004, 12, 324, 30, 24},  {1005, 42, 324, 24, 24},  {1031, 12, 360, 54, 18},
    {1013, 605, 30, 18, 18},  {1015, 624, 30, 18, 18},  {1017, 642, 30, 18, 18},
    {1029, 606, 66, 54, 14},  {1033, 606, 96, 54, 14},  {1024, 606, 156, 54, 14},
    {1025, 606, 186, 54, 14}, {1026, 606, 216, 54, 14}, {1027, 606, 246, 54, 14},
    {1028, 606, 276, 54, 14}, {1009, 605, 360, 18, 18}, {1000, 624, 360, 18, 18},
    {1012, 642, 360, 18, 18}, {1003, 96, 18, 492, 360}, {1016, 6, 390, 660, 8},
    {1021, 6, 18, 66, 72},    {1022, 6, 108, 66, 282},  {1023, 600, 138, 66, 192},
    {1030, 600, 348, 66, 42}, {1032, 600, 18, 66, 102},
}};

// The control of that id, or nullptr.
const DialogControl* FindDialogControl(int32_t id);

// Pixel rectangle of a control as the window reports it: right = left + width,
// bottom = top + height, position and size converted separately.
Rect ControlRectPixels(const DialogControl& control);

// Client area: (0, 0) to (width, height) in pixels.
Rect ClientRectPixels();

// Rectangles of kGroupFrameIds in that order.
std::array<Rect, 6> GroupFrameRectsPixels();

}  // namespace ktv
