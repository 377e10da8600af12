; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Stops at an instruction that does not exist.
executes_illegal_instruction:
        mov     edx, [esp+4]
        ud2
        ret     4
