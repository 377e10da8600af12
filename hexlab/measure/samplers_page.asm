; Nothing but a page boundary, named: hexlab links it right before the
; samplers, so that neither the lab's code nor a contestant before them moves
; them in their lines.
%include "platform/abi.inc"

        global  samplers_page

        section .text align=4096
samplers_page:
