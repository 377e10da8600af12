; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Changes edi.
clobbers_edi:
        mov     edx, [esp+4]
        arithmetic_value
        not     edi
        ret     4
