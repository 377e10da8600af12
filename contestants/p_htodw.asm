%include "platform/abi.inc"
%include "contestants/loop_layout.inc"

; p_htodw(text) -> eax, stdcall, one argument
; The same values as v_htodw, from zero-extended byte loads: each character
; up to a zero byte or a space adds c - 55 (masked code c >= 40h) or c - 16.
; Reads: one byte per character, never past the byte that ends the text.
; Preserves: ebx, pushed only when the text is not empty; esi, edi, ebp
; untouched.

        stdcall_global p_htodw, 4

        code_section

        ; Never executed: puts the loop head 15 bytes on, on a 16-byte boundary.
        db      0

p_htodw:
        mov     edx, [esp+4]
        movzx   ecx, byte [edx]
        xor     eax, eax
        and     ecx, 0FFFFFFDFh
        jz      .return                 ; empty text: nothing saved yet
        push    ebx
.loop:
        add     edx, 1
        shl     eax, 4
        add     ecx, 0FFFFFFC0h         ; carry set exactly when c >= 40h
        lea     ebx, [ecx+27h]
        cmovc   ebx, ecx
        movzx   ecx, byte [edx]
        lea     eax, [ebx+eax+9]        ; acc * 16 + digit
        and     ecx, 0FFFFFFDFh
        jnz     .loop
.exit:
        pop     ebx
.return:
        ret     4
.end:
        align   16

        loop_layout p_htodw
