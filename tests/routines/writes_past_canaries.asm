; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Changes its caller's stack just past the words right above its argument.
writes_past_canaries:
        mov     edx, [esp+4]
        arithmetic_value
        mov     dword [esp+24], 0
        ret     4
