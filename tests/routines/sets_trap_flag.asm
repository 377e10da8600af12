; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Sets the trap flag once it has the value.
sets_trap_flag:
        mov     edx, [esp+4]
        arithmetic_value
        pushfd
        or      dword [esp], 100h
        popfd
        ret     4
