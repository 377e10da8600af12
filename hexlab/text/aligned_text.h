// Text tables in columns, as the table and compare show them.
#pragma once

#include <string>
#include <vector>

// Columns padded to their widest entry, left-aligned where `left` says so,
// else right-aligned; lines end in CR LF. The last entry of a row shorter
// than the rest runs on unpadded and widens nothing.
std::string aligned(const std::vector<std::vector<std::string>> &rows, const std::vector<bool> &left);
