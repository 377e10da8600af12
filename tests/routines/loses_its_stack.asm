; hexlab family: arithmetic
%include "arithmetic_value.inc"

; Faults with esp pointing nowhere: no stack is left to report the fault on.
loses_its_stack:
        xor     esp, esp
        ud2
        ret     4
