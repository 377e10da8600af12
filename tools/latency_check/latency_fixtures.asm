%include "platform/abi.inc"

; Routines whose cost is known, for the check of the latency loop: k
; additions of one cycle each on the argument, which they return.
; dependent_adds_K(text) -> eax = text: K additions of 0 in one chain.
; independent_adds_K(text) -> eax = text: K additions (lea) each of the
; argument and a constant, none waiting for another, beside the result.
; Reads: the argument only. Preserves: ebx, esi, edi, ebp.

%macro dependent_adds 1
        stdcall_global dependent_adds_%1, 4
        align   16
dependent_adds_%1:
        mov     eax, [esp+4]
        xor     ecx, ecx
    %rep %1
        add     eax, ecx
    %endrep
        ret     4
%endmacro

%macro independent_adds 1
        stdcall_global independent_adds_%1, 4
        align   16
independent_adds_%1:
        mov     eax, [esp+4]
    %rep %1 / 2
        lea     ecx, [eax+1]
        lea     edx, [eax+2]
    %endrep
        ret     4
%endmacro

        code_section
        dependent_adds 8
        dependent_adds 32
        dependent_adds 128
        independent_adds 8
        independent_adds 32
        independent_adds 128
