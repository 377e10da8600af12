; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Changes the word right above its argument, which is its caller's.
writes_above_argument:
        mov     edx, [esp+4]
        arithmetic_value
        not     dword [esp+8]
        ret     4
