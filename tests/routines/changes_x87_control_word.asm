; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Flips the rounding mode, whatever it was.
changes_x87_control_word:
        mov     edx, [esp+4]
        arithmetic_value
        sub     esp, 4
        fnstcw  [esp]
        xor     word [esp], 0C00h
        fldcw   [esp]
        add     esp, 4
        ret     4
