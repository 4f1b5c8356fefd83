// The window saved as a PNG file at the end of a timed run.
#pragma once

#include <string>

class QWidget;

// Writes a picture of the window to path, a file name taken as bytes (it
// need not be UTF-8). Returns an empty string, or what went wrong.
std::string SaveScreenshot(QWidget* window, const std::string& path);
