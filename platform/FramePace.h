// Keeps work that only shows on the screen to the display's frame rate: a
// job that ran less than a frame ago waits for the end of that frame, and
// every ask in between is served by that one run. At a 1 ms sampling
// interval the chart is still read and its history still grows a thousand
// times a second, while it is composed and put on the screen only as often
// as the screen can show it.
//
// Provides:
// [X] SetFrameInterval: the frame length; 0, the default,
//     lets every job run at once (AfxWinMain sets the screen's)
// [X] FrameClock: when a job last ran, and how long it must wait now
// [X] FrameFromRefreshRate: the frame of a refresh rate, 60 Hz when the rate
//     is unknown, kept within 24 and 240 Hz
// [ ] synchronisation with the display's vertical blank: the X server
//     offers none to a program that draws without OpenGL
#pragma once

#include <chrono>

namespace pace {

using Micros = std::chrono::microseconds;

void SetFrameInterval(Micros interval);

Micros FrameFromRefreshRate(double hertz);

class FrameClock {
 public:
  // How long the job must wait before it may run again; zero when it may now.
  Micros Wait() const;
  void Ran();

 private:
  std::chrono::steady_clock::time_point m_last;
  bool m_ran = false;
};

}  // namespace pace
