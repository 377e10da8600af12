// Pieces the charts share.
#pragma once

#include <cstddef>
#include <string>

// The text with &, <, > and " as XML entities, and control characters,
// which XML 1.0 allows in no form, as \xHH.
std::string xml_escaped(const std::string &text);

// 1, 2 or 5 times a power of ten, giving about six grid lines up to top.
double grid_step(double top);

// The colour of the index-th series, repeating after a dozen.
const char *chart_colour(std::size_t index);
