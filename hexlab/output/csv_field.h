// CSV as RFC 4180 quotes it, for every writer of CSV.
#pragma once

#include <string>

// The text as one field: in double quotes, its quotes doubled.
std::string csv_field(const std::string &text);
