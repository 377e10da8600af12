; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Changes ebp.
clobbers_ebp:
        mov     edx, [esp+4]
        arithmetic_value
        not     ebp
        ret     4
