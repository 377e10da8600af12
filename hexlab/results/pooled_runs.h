// Several runs of one build taken as one side of a comparison: their
// launches pooled as the launches of one run. A whole run shares a host
// state that its own launches cannot show (every routine 5-15 % slower for
// the length of a run); runs spread in time, or taken in turn with the
// other build's, put that state between the launches, where the interval
// over them sees it.
#pragma once

#include "hexlab/results/result_schema.h"

#include <string>
#include <vector>

// The runs' launches as one run's, in the order given: a result's launch
// figures one after another, its figure the mean of those counted with a t
// interval on their number less one (as a run takes its own), in cycles.
// A launch a file left out stays out; launches the host slowed (their
// cores shared) are left out where at least least_clean_launches of the
// pool were not, by the rule a run leaves its own out by, and so are
// launches far from the pool's others (launch_figures.h). A result's
// samples are bimodal without a quiet mode in the launches where its file
// says so, and took in busy rounds only where it did in every file.
// Empty `why_not` and the pool, or the reason the runs are not of one
// build measured alike: another processor, estimator, way of placing the
// code, code of a routine, or a run without a usable calibration or
// without its launches' figures (older files).
StoredRun pooled_runs(const std::vector<StoredRun> &runs, std::string &why_not);
