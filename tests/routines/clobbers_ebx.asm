; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Changes ebx, which belongs to its caller.
clobbers_ebx:
        mov     edx, [esp+4]
        arithmetic_value
        not     ebx
        ret     4
