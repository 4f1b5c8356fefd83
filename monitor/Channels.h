// The five measured channels: one row each, in the order shared by readings,
// history rows, show flags, buttons, panels and colours.
#pragma once

#include "platform/WinTypes.h"
#include "res/ResourceIds.h"

struct ChannelInfo {
  int button;          // push-like check box that shows or hides the trace
  const char* caption;
  int panel;           // static control that shows the latest reading
  const char* unit;
  COLORREF colour;     // panel frame and chart dots
};

constexpr int kChannelCount = 5;
constexpr int kTemperatureChannel = 4;

constexpr ChannelInfo kChannels[kChannelCount] = {
    {IDC_CHECK_VCORE, "Vcore", IDC_PANEL_VCORE, "V", 0x0000FFFF},
    {IDC_CHECK_VIO, "Vio", IDC_PANEL_VIO, "V", 0x0000FF00},
    {IDC_CHECK_5V, "5Volt", IDC_PANEL_5V, "V", 0x00FF0000},
    {IDC_CHECK_12V, "12Volt", IDC_PANEL_12V, "V", 0x00FF00FF},
    {IDC_CHECK_TEMP, "Chip Temp", IDC_PANEL_TEMP, "deg", 0x000000FF},
};
