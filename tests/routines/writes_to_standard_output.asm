; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Writes a line of its own to standard output through int 0x80.
writes_to_standard_output:
        mov     edx, [esp+4]
        arithmetic_value
        push    eax
        push    0A217A7AH               ; "zz!\n"
        mov     eax, 4
        mov     ebx, 1
        mov     ecx, esp
        mov     edx, 3
        int     80h
        pop     eax
        pop     eax
        ret     4
