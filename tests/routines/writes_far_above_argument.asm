; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Changes its caller's stack two pages above its argument.
writes_far_above_argument:
        mov     edx, [esp+4]
        arithmetic_value
        mov     dword [esp+8192], 0
        ret     4
