; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Ends its process with exit_group(7) through int 0x80.
calls_exit_group:
        mov     edx, [esp+4]
        arithmetic_value
        mov     eax, 252
        mov     ebx, 7
        int     80h
        ret     4
