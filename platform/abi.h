// The C++ side of the calling convention of the assembly routines.
#pragma once

// One-argument routines remove their argument: _name@4 on win32, name on ELF.
#define HEXBENCH_STDCALL __attribute__((stdcall))
