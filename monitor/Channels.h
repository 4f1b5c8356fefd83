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
  const char* key;     // the limits file's group, the alarm program's argument
  const char* logColumn;  // the CSV log's column
};

constexpr int kChannelCount = 5;
constexpr int kTemperatureChannel = 4;

constexpr ChannelInfo kChannels[kChannelCount] = {
    {IDC_CHECK_VCORE, "Vcore", IDC_PANEL_VCORE, "V", 0x0000FFFF, "vcore", "vcore_v"},
    {IDC_CHECK_VIO, "Vio", IDC_PANEL_VIO, "V", 0x0000FF00, "vio", "vio_v"},
    {IDC_CHECK_5V, "5Volt", IDC_PANEL_5V, "V", 0x00FF0000, "p5", "p5_v"},
    {IDC_CHECK_12V, "12Volt", IDC_PANEL_12V, "V", 0x00FF00FF, "p12", "p12_v"},
    {IDC_CHECK_TEMP, "Chip Temp", IDC_PANEL_TEMP, "deg", 0x000000FF, "temp", "temp_c"},
};
