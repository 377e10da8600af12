; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Changes esi.
clobbers_esi:
        mov     edx, [esp+4]
        arithmetic_value
        not     esi
        ret     4
