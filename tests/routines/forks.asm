; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Starts a process with fork through int 0x80.
forks:
        mov     edx, [esp+4]
        arithmetic_value
        mov     eax, 2
        int     80h
        ret     4
