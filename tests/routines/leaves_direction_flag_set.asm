; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Returns with the direction flag set.
leaves_direction_flag_set:
        mov     edx, [esp+4]
        arithmetic_value
        std
        ret     4
