/*
 * Builds the string fragments of a self-contained HTML page: its head and foot, sortable table
 * cells, filter boxes and embedded SVG. A page is the start fragment, then the content, then the
 * end fragment, whose script works on the elements that precede it. The C++ and the script share
 * no code, only a convention of element ids, class names and data attributes, so a name changed on
 * one side must change on the other. Numbers travel from number_key through sorted_cell into
 * data-sort, where the script reads them back for sorting.
 */
#include "hexlab/output/html_parts.h"

#include "hexlab/output/report_format.h"

#include <cmath>

namespace {

// Nothing may be fetched: the style and the scripts are the page's own.
constexpr const char *policy = "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'";

// The sort arrows hang on the aria-sort attribute that page_script sets. The last rule needs its
// !important: without it, the inline-block display of figure.rounds would override the hidden
// attribute and filtered figures would stay visible.
constexpr const char *style = R"css(
body { font-family: sans-serif; font-size: 14px; margin: 1em 2em; color: #222; }
h1 { font-size: 1.4em; } h2 { font-size: 1.2em; margin-top: 1.6em; } h3 { font-size: 1em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { padding: 2px 8px; border-bottom: 1px solid #e4e4e4; text-align: right; white-space: nowrap; }
td.name, th.name { text-align: left; }
table.facts td { text-align: left; white-space: normal; }
table.facts td:first-child { font-weight: bold; white-space: nowrap; vertical-align: top; }
table.sortable thead th { cursor: pointer; background: #f2f2f2; }
th[aria-sort=ascending]::after { content: " \25B2"; } th[aria-sort=descending]::after { content: " \25BC"; }
td.marks { text-align: left; color: #a33; }
.faster { color: #176317; } .slower { color: #a11; } .inconclusive { color: #8a6d00; } .same { color: #555; }
figure.rounds { display: inline-block; margin: 4px; vertical-align: top; }
figure.rounds figcaption { font-size: 12px; max-width: 420px; overflow-wrap: anywhere; }
.legend span { margin-right: 1.2em; } .swatch { display: inline-block; width: 10px; height: 10px; margin-right: 3px; }
#page-errors { background: #fdd; border: 2px solid #a00; padding: 0.5em; white-space: pre-wrap; }
.filters { position: sticky; top: 0; background: white; padding: 0.4em 0; border-bottom: 1px solid #ccc; z-index: 1; }
[hidden] { display: none !important; }
)css";

// First of all: what goes wrong is written into the page, where a reader
// sees it and a test finds it.
constexpr const char *error_script = R"js(
"use strict";
function hexlabError(text) {
  document.documentElement.setAttribute("data-errors", "yes");
  var box = document.getElementById("page-errors");
  if (box) { box.hidden = false; box.textContent += text + "\n"; }
  else document.addEventListener("DOMContentLoaded", function () { hexlabError(text); });
}
window.addEventListener("error", function (event) {
  hexlabError(event.message ? "script error: " + event.message : "failed to load " + (event.target && event.target.tagName));
}, true);
document.addEventListener("securitypolicyviolation", function (event) {
  hexlabError("blocked by the page's policy: " + event.violatedDirective + " " + event.blockedURI);
});
)js";

// Sorting compares numbers where cells have data-sort and text where they don't; an empty
// data-sort becomes NaN, which goes last in both directions. The first click on a column sorts
// ascending, the next descending, with aria-sort as the only memory. The address's sort is a
// zero-based column and applies to the first sortable table alone. An element is shown if it
// passes both filters, and one without the attribute passes. data-ready is set last, so an
// exception earlier in this function leaves it unset.
constexpr const char *page_script = R"js(
(function () {
  "use strict";
  function key(cell) {
    var value = cell.getAttribute("data-sort");
    if (value === null) return cell.textContent;
    return value === "" ? NaN : parseFloat(value);
  }
  function order(a, b, up) {
    if (typeof a === "number" && typeof b === "number") {
      if (isNaN(a) || isNaN(b)) return isNaN(a) - isNaN(b);
      return up ? a - b : b - a;
    }
    return up ? String(a).localeCompare(String(b)) : String(b).localeCompare(String(a));
  }
  // The address can say what to show: #routine=NAME&text=TEXT&sort=COLUMN.
  var wanted = new URLSearchParams(location.hash.slice(1));
  document.querySelectorAll("table.sortable").forEach(function (table, index) {
    var heads = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(heads, function (head, column) {
      head.tabIndex = 0;
      function sort() {
        var up = head.getAttribute("aria-sort") !== "ascending";
        Array.prototype.forEach.call(heads, function (other) { other.removeAttribute("aria-sort"); });
        head.setAttribute("aria-sort", up ? "ascending" : "descending");
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        rows.sort(function (a, b) { return order(key(a.cells[column]), key(b.cells[column]), up); });
        rows.forEach(function (row) { body.appendChild(row); });
      }
      head.addEventListener("click", sort);
      head.addEventListener("keydown", function (event) { if (event.key === "Enter") sort(); });
      if (index === 0 && wanted.get("sort") === String(column)) sort();
    });
  });
  var routine = document.getElementById("routine-filter");
  var text = document.getElementById("text-filter");
  function filter() {
    document.querySelectorAll(".filtered").forEach(function (element) {
      function matches(select, name) {
        var value = element.getAttribute(name);
        return !select || select.value === "" || value === null || value === select.value;
      }
      var shown = matches(routine, "data-routine") && matches(text, "data-text");
      element.hidden = !shown;
    });
  }
  if (routine && wanted.has("routine")) routine.value = wanted.get("routine");
  if (text && wanted.has("text")) text.value = wanted.get("text");
  if (routine) routine.addEventListener("change", filter);
  if (text) text.addEventListener("change", filter);
  filter();
  document.documentElement.setAttribute("data-ready", "yes");
})();
)js";

std::string options_of(const std::vector<std::string> &names) {
    // The empty value is what the script's filter takes as no restriction.
    std::string out = "<option value=\"\">all</option>";
    // Escaping serves both the attribute and the label; the browser decodes it, so the script
    // compares plain names.
    for (const std::string &name : names)
        out += "<option value=\"" + html_escaped(name) + "\">" + html_escaped(name) + "</option>";
    return out;
}

} // namespace

// The error script comes before the body so that it catches failures in everything after it;
// errors raised before the page-errors box exists wait for DOMContentLoaded. The title is inserted
// as given, so it must already be valid HTML text.
std::string html_page_start(const std::string &title) {
    return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
           "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">\n" +
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" + title +
           "</title>\n<style>" + style + "</style>\n<script>" + error_script +
           "</script>\n</head>\n<body>\n" + "<div id=\"page-errors\" hidden></div>\n";
}

// The script goes at the end of the body because it looks up tables and filters as soon as it
// runs, and would miss any that came later.
std::string html_page_end() {
    return std::string("<script>") + page_script + "</script>\n</body>\n</html>\n";
}

// Drops what precedes the svg element, such as an XML declaration, which has no place inside an
// HTML body. Text without such an element comes back unchanged.
std::string inline_svg(const std::string &svg_document) {
    const std::size_t start = svg_document.find("<svg");
    return start == std::string::npos ? svg_document : svg_document.substr(start);
}

// Both arguments go in unescaped: shown may hold markup, and sort_key must suit a double-quoted
// attribute. The script passes the key to parseFloat, so it should be a number as number_key
// writes it.
std::string sorted_cell(const std::string &shown, const std::string &sort_key) {
    return "<td data-sort=\"" + sort_key + "\">" + shown + "</td>";
}

std::string number_key(double value) {
    if (std::isnan(value)) return "";
    // parseFloat understands the word Infinity, whereas a printf-style inf would become NaN and
    // sort last.
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Seventeen significant digits keep distinct doubles distinct, so cells that look equal after
    // rounding still sort by their real values; 0.1 becomes 0.10000000000000001.
    return formatted("%.17g", value);
}

// The two ids are those the script looks up. A choice acts on elements of class filtered, whose
// data-routine and data-text must equal the names given here exactly.
std::string html_filters(const std::vector<std::string> &routines, const std::vector<std::string> &texts) {
    return "<div class=\"filters\"><label>routine <select id=\"routine-filter\">" + options_of(routines) +
           "</select></label> <label>text <select id=\"text-filter\">" + options_of(texts) +
           "</select></label></div>\n";
}
