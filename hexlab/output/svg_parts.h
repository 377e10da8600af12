// Pieces the charts share.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "hexlab/text/xml_text.h"

// 1, 2 or 5 times a power of ten, giving about six grid lines up to top.
double grid_step(double top);

// The document's opening: the svg element, width by height, and its white
// background.
std::string svg_start(double width, double height);

// A chart's horizontal grid from 0 to top, a line every step from left to
// right, each with its value left of it; y_of maps a value to its height.
std::string svg_grid(double left, double right, double top, double step,
                     const std::function<double(double)> &y_of);

// The colour of the index-th series, repeating after a dozen.
const char *chart_colour(std::size_t index);
