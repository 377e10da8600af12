; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Leaves its argument on the stack.
returns_with_ret_0:
        mov     edx, [esp+4]
        arithmetic_value
        ret
