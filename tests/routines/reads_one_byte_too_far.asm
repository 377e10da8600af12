; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Reads the byte after the one that ends the text.
reads_one_byte_too_far:
        mov     edx, [esp+4]
        arithmetic_value
        movzx   ecx, byte [edx+1]
        ret     4
