// The dialog's row of each measured channel: one row each, in the order of
// chip/Channels.h, shared by readings, history rows, show flags, buttons,
// panels and colours.
#pragma once

#include "platform/WinTypes.h"
#include "res/ResourceIds.h"
#include "chip/Channels.h"

struct ChannelInfo {
  int button;          // push-like check box that shows or hides the trace
  const char* caption;
  int panel;           // static control that shows the latest reading
  COLORREF colour;     // panel frame and chart dots
};

constexpr int kChannelCount = sensor::kChannelCount;
constexpr int kTemperatureChannel = sensor::kTemperatureChannel;

constexpr ChannelInfo kChannelRows[kChannelCount] = {
    {IDC_CHECK_VCORE, "Vcore", IDC_PANEL_VCORE, 0x0000FFFF},
    {IDC_CHECK_VIO, "Vio", IDC_PANEL_VIO, 0x0000FF00},
    {IDC_CHECK_5V, "5Volt", IDC_PANEL_5V, 0x00FF0000},
    {IDC_CHECK_12V, "12Volt", IDC_PANEL_12V, 0x00FF00FF},
    {IDC_CHECK_TEMP, "Chip Temp", IDC_PANEL_TEMP, 0x000000FF},
};
