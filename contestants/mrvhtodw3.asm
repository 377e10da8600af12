%include "platform/abi.inc"
%include "contestants/unrolled_layout.inc"

; mrvhtodw3(text) -> eax, stdcall, one argument
; The value of the text's leading run of hex digits, at most eight, most
; significant first (0 when it opens with a non-digit), from one lookup in
; hex_digit_table per character, unrolled into eight blocks.
; Each entry, zero-extended, is ORed with itself, so that its bit 7 marks
; the stop in the sign; the accumulator is multiplied by 4 and then added to
; the entry times 4, both by address arithmetic, the next character's load
; between the two; the eighth digit is shifted in as in mrvhtodw1. An
; index-only address carries a 32-bit displacement, so the first branch has
; to take the long form.
; Reads: one byte per character, in order, each once, the next only after
; the entry before it passed the stop test: nothing after the first
; non-digit, nothing after the eighth digit.
; Preserves: ebx, pushed; esi, edi, ebp untouched.

        stdcall_global mrvhtodw3, 4
        c_extern hex_digit_table

        code_section

mrvhtodw3:
        push    ebx
        mov     edx, [esp+8]
        xor     eax, eax
        mov     ecx, hex_digit_table    ; 256-byte aligned: cl selects the entry
        mov     cl, [edx]

        movzx   ebx, byte [ecx]
        or      bl, bl                  ; stop mark, bit 7, into the sign
.first_branch:
        js      near .exit              ; the exit lies more than 127 bytes on
.first_fold:
        lea     eax, [eax*4+0]          ; acc * 4
        mov     cl, [edx+1]
        lea     eax, [ebx+eax*4]        ; entry + acc * 16

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        lea     eax, [eax*4+0]
        mov     cl, [edx+2]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        lea     eax, [eax*4+0]
        mov     cl, [edx+3]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        lea     eax, [eax*4+0]
        mov     cl, [edx+4]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        lea     eax, [eax*4+0]
        mov     cl, [edx+5]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        lea     eax, [eax*4+0]
        mov     cl, [edx+6]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        lea     eax, [eax*4+0]
        mov     cl, [edx+7]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        shl     eax, 4
        lea     eax, [ebx+eax]
.exit:
        pop     ebx
        ret     4
.end:
        align   16

        unrolled_layout mrvhtodw3
