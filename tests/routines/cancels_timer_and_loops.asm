; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Stops the real-time interval timer with setitimer, then loops for ever.
cancels_timer_and_loops:
        mov     edx, [esp+4]
        arithmetic_value
        push    0
        push    0
        push    0
        push    0
        mov     eax, 104
        xor     ebx, ebx                ; ITIMER_REAL
        mov     ecx, esp
        xor     edx, edx
        int     80h
.spin:
        jmp     .spin
        ret     4
