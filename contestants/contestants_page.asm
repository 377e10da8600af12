; Nothing but a page boundary, named. hexlab links it right before the
; contestants, so that their offsets in their pages and lines are their own,
; whatever the size of the lab's code before them. A program that does not
; name it (hexbench: an archive member no symbol pulls in) is laid out as if
; it were not there.
%include "platform/abi.inc"

        global  contestants_page

        section .text align=4096
contestants_page:
