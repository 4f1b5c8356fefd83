// Resource and control ids of the program.
#pragma once

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_MONITOR_DIALOG = 102;
constexpr int IDM_HELP_CONTENTS = 103;
constexpr int IDS_HELP_MENU = 104;
constexpr int IDR_MAINFRAME = 128;
constexpr int IDB_VCORE = 131;
// The low four bits are clear here and in IDM_STATSBOX (0x0020), as Win32 asks of system-menu
// commands, whose low four bits it uses itself.
constexpr int IDM_ABOUTBOX = 0x0010;

// The session's figures (--stats): their box, its system-menu item and string.
constexpr int IDD_STATSBOX = 105;
constexpr int IDS_STATSBOX = 106;
constexpr int IDM_STATSBOX = 0x0020;
constexpr int IDC_STATS_NAME = 1100;
constexpr int IDC_STATS_MIN = 1101;
constexpr int IDC_STATS_MAX = 1102;
constexpr int IDC_STATS_MEAN = 1103;
constexpr int IDC_STATS_COUNT = 1104;
constexpr int IDC_STATS_TIME = 1105;
constexpr int IDC_STATS_RESET = 1106;

constexpr int IDC_PANEL_VCORE = 130;
// Also the value of IDB_VCORE, so a number alone does not tell the two apart, and one switch
// cannot have both as cases.
constexpr int IDC_PANEL_VIO = 131;
constexpr int IDC_PANEL_5V = 132;
constexpr int IDC_PANEL_12V = 133;
constexpr int IDC_PANEL_TEMP = 134;
constexpr int IDC_INTERVAL = 1000;
// The checks keep the panels' order: 5V is third in both, 132 and 1003.
constexpr int IDC_CHECK_VCORE = 1001;
constexpr int IDC_CHECK_VIO = 1002;
constexpr int IDC_CHECK_5V = 1003;
constexpr int IDC_CHECK_12V = 1004;
constexpr int IDC_CHECK_TEMP = 1005;
constexpr int IDC_CHART = 1007;
constexpr int IDC_ELAPSED = 1010;
constexpr int IDC_TIME_LABEL = 1011;
