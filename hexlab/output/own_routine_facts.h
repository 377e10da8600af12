// What the result files say of routines of the user's own: which file, a
// hash of its bytes, its family, its code size and what its check found.
#pragma once

#include "hexlab/measure/measure.h"

#include <nlohmann/json.hpp>

#include <string>

// One line per routine: mine from "mine.asm" (fnv1a64:..., table, 38 bytes
// of code to its label .end): checked on 66123 texts in 0.08 s, ok.
std::string own_routine_text(const OwnRoutine &routine);

// All of them, "; " between them.
std::string own_routines_text(const Measurement &measurement);

// The same as JSON: {"routine_files": [{"name": ..., "file": ..., ...}]}.
nlohmann::json own_routines_fields(const Measurement &measurement);
