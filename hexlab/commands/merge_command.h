// hexlab merge: the results of several runs, from hexlab's JSON, in one table.
#pragma once

// argv[0] is "merge". Returns the exit code.
int merge_command(int argc, const char *const *argv);
