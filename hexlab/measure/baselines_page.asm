; A page boundary, named, and 32 bytes: hexlab links it right before the
; baselines, after the samplers, so that the lab's own code does not move
; them in their lines either. The 32 bytes keep them where the linker had
; put them on Linux before, at line+32, so that their figures did not move
; with the pinning (at line+0 cpp_from_chars ran 11 % slower).
%include "platform/abi.inc"

        global  baselines_page

        section .text align=4096
baselines_page:
        times 32 int3
