// What a launch hands back to the run that started it: its measurement as
// JSON, in a file of the parent's that the parent removes.
#pragma once

#include "hexlab/measure/launch_record.h"
#include "hexlab/measure/placements.h"

#include <optional>
#include <span>
#include <string>

std::string hand_back_text(const LaunchRecord &record);

// The record in text; none when it is not one, with the reason in
// `problem`. A placed copy is taken from `copies`, the parent's own copies of
// the same placements, and a routine of one's own from `own_routines`, the
// parent's loading of the same files (with its check's verdicts), since the
// child's lived in its own address space.
std::optional<LaunchRecord> read_hand_back(const std::string &text, std::span<const PlacedCopy> copies,
                                           std::span<const OwnRoutine> own_routines, std::string &problem);
