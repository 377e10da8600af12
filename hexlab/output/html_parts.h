// Pieces the HTML reports share: the page around them, its script and
// style, sortable tables and the filter by routine and text.
#pragma once

#include <string>
#include <vector>

#include "hexlab/text/html_text.h"

// The page's opening up to and with <body>: a policy that lets the page
// fetch nothing, its style, and a first script that writes any script
// error or blocked request into the page (#page-errors) for tests and
// readers to see. `title` is HTML already.
std::string html_page_start(const std::string &title);

// The script that sorts the tables and filters by routine and text, and
// the page's end. The script marks the page data-ready="yes" when it ran.
std::string html_page_end();

// An SVG document of the writers, for inline use: without its XML
// declaration.
std::string inline_svg(const std::string &svg_document);

// A table cell showing `shown` (HTML already), sorted by `sort_key` (a
// number as text, or "" for one that sorts last).
std::string sorted_cell(const std::string &shown, const std::string &sort_key);

// A number as a sort key or a data attribute: full precision, "" for NaN.
std::string number_key(double value);

// Two lists to show only one routine's or one text's rows and charts
// (elements of class "filtered" with data-routine and data-text); the names
// as they are, escaped here.
std::string html_filters(const std::vector<std::string> &routines, const std::vector<std::string> &texts);
