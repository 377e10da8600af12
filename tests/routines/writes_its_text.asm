; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Flips the first byte of its text, which is its caller's and which the
; next routine timed reads.
writes_its_text:
        mov     edx, [esp+4]
        arithmetic_value
        mov     ecx, [esp+4]
        not     byte [ecx]
        ret     4
