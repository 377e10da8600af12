; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Ends its process with exit(0) through int 0x80.
calls_exit:
        mov     edx, [esp+4]
        arithmetic_value
        mov     eax, 1
        xor     ebx, ebx
        int     80h
        ret     4
