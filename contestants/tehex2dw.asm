%include "platform/abi.inc"
%include "contestants/loop_layout.inc"

; Tehex2dw(text) -> eax, stdcall, one argument
; Hex text to value: each character up to the zero byte adds
; (b AND 0Fh) + 9 * (b SHR 6); a space counts as digit 0. No validation;
; only the last eight digits count.
; Reads: each character twice as a byte, never past the terminator.
; Preserves: ebx, parked in the argument's slot; esi, edi, ebp untouched.
; The entry code uses long encodings (a 5-byte zero, a 32-bit displacement,
; explicit zero displacements, a 32-bit zero immediate) so that it fills the
; 32 bytes up to the loop head exactly, with no filler.

        stdcall_global Tehex2dw, 4

        code_section

Tehex2dw:
        mov     edx, [esp+4]
        mov     [dword esp+4], ebx
        mov     eax, strict dword 0
        movzx   ecx, byte [byte edx+0]
        movzx   ebx, byte [byte edx+0]
        cmp     ecx, strict dword 0
        je      .exit
.loop:
        and     ebx, 0Fh
        shr     ecx, 6
        shl     eax, 4
        lea     ecx, [ecx+ecx*8]
        add     edx, 1
        lea     ebx, [ecx+ebx]
        add     eax, ebx
        movzx   ecx, byte [edx]
        movzx   ebx, byte [edx]
        cmp     ecx, 0                  ; the loads set no flags
        jne     .loop
.exit:
        mov     ebx, [esp+4]
        ret     4
.end:
        align   16

        loop_layout Tehex2dw
