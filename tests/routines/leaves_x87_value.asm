; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Leaves a value on the x87 stack.
leaves_x87_value:
        mov     edx, [esp+4]
        arithmetic_value
        fldz
        ret     4
