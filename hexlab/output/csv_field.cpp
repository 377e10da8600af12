/*
 * Copies byte by byte between double quotes, so commas and line ends inside stay content: a"b
 * becomes "a""b".
 */
#include "hexlab/output/csv_field.h"

std::string csv_field(const std::string &text) {
    std::string field = "\"";
    for (char c : text)
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}
