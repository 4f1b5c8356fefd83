// The chart's plot area inside a client area of w x h pixels: 0.8 of each
// side, truncated, with the margins split evenly; the right and bottom edges
// are measured from the far side.
#pragma once

struct PlotGeometry {
  int width, height, plotW, plotH, left, top, right, bottom;
};

inline PlotGeometry PlotGeometryFor(int w, int h) {
  PlotGeometry g{};
  g.width = w;
  g.height = h;
  g.plotW = static_cast<int>(w * 0.8);
  g.plotH = static_cast<int>(h * 0.8);
  g.left = (w - g.plotW) / 2;
  g.top = (h - g.plotH) / 2;
  g.right = w - g.left;
  g.bottom = h - g.top;
  return g;
}
