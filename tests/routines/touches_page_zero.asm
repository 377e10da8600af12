; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Reads from an address no process may read.
touches_page_zero:
        mov     edx, [esp+4]
        mov     eax, [4]
        ret     4
