; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Removes a word of its caller's as well.
returns_with_ret_8:
        mov     edx, [esp+4]
        arithmetic_value
        ret     8
