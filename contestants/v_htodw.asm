%include "platform/abi.inc"
%include "contestants/loop_layout.inc"

; v_htodw(text) -> eax, stdcall, one argument
; Case-insensitive hex text to value: each character up to a zero byte or a
; space adds c - 55 (masked code c >= 40h) or c - 16 (below), where c is the
; code with bit 5 cleared. No validation; only the last eight digits count.
; Reads: the text in 32-bit words masked to their low byte, so it reads three
; bytes past the byte that ends the text; they never change the result.
; Preserves: ebx, parked in the argument's slot; esi, edi, ebp untouched.
; Returns with a jump, taking the return address and ebx off the stack.

        stdcall_global v_htodw, 4

        code_section

        ; Never executed: puts the loop head 19 bytes on, on a 16-byte boundary.
        times 13 db 0

v_htodw:
        mov     edx, [esp+4]
        mov     [esp+4], ebx
        mov     ecx, 0DFh
        xor     eax, eax
        and     ecx, [edx]
        jz      .exit
.loop:
        lea     ebx, [ecx-19h]
        inc     edx
        add     ecx, 0FFFFFFC0h         ; carry set exactly when c >= 40h
        lea     eax, [eax*8+0]
        cmovc   ebx, ecx
        mov     ecx, 0DFh
        lea     eax, [ebx+eax*2+9]      ; acc * 16 + digit
        and     ecx, [edx]
        jnz     .loop
.exit:
        pop     ecx
        pop     ebx
        jmp     ecx
.end:
        align   16

        loop_layout v_htodw
