; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Blocks every signal with rt_sigprocmask, then loops for ever.
blocks_signals_and_loops:
        mov     edx, [esp+4]
        arithmetic_value
        push    -1
        push    -1
        mov     eax, 175
        xor     ebx, ebx                ; SIG_BLOCK
        mov     ecx, esp
        xor     edx, edx
        mov     esi, 8
        int     80h
.spin:
        jmp     .spin
        ret     4
