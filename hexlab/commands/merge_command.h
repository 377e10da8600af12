// hexlab merge: the results of several runs, from hexlab's JSON, in one table.
#pragma once

#include "hexlab/commands/command_result.h"

#include <string>
#include <vector>

namespace CLI {
class App;
}

struct MergeRequest {
    std::vector<std::string> paths;
    std::string markdown, csv, svg, html; // the paths asked for; empty when not
};

// Adds "merge" and its options to hexlab's command line.
CLI::App *add_merge_command(CLI::App &hexlab, MergeRequest &request);

// Ends with 0; fails with 2 for a file it cannot read or a bad set of
// outputs, 1 when a result cannot be written.
CommandResult merge_command(const MergeRequest &request);
