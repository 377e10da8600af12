; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Returns one more than the value.
returns_wrong_value:
        mov     edx, [esp+4]
        arithmetic_value
        inc     eax
        ret     4
