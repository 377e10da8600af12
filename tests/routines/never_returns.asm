; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Loops for ever once it has the value.
never_returns:
        mov     edx, [esp+4]
        arithmetic_value
.spin:
        jmp     .spin
        ret     4
