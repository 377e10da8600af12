; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Asks for its process id through sysenter.
calls_getpid_by_sysenter:
        mov     edx, [esp+4]
        arithmetic_value
        mov     eax, 20
        mov     ecx, esp
        sysenter
        ret     4
