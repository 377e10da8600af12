// Text inside XML and HTML: SVG charts and the HTML report.
#pragma once

#include <string>

// The text with &, <, > and " as XML entities, and control characters,
// which XML 1.0 allows in no form, as \xHH.
std::string xml_escaped(const std::string &text);
