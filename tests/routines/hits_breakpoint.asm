; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Stops at a breakpoint of its own once it has the value.
hits_breakpoint:
        mov     edx, [esp+4]
        arithmetic_value
        int3
        ret     4
