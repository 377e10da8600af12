; Nothing but a page boundary, named: hexlab links it right before the
; baselines, after the samplers, so that the lab's own code does not move
; them in their lines either.
%include "platform/abi.inc"

        global  baselines_page

        section .text align=4096
baselines_page:
