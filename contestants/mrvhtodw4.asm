%include "platform/abi.inc"
%include "contestants/unrolled_layout.inc"

; mrvhtodw4(text) -> eax, stdcall, one argument
; The value of the text's leading run of hex digits, at most eight, most
; significant first (0 when it opens with a non-digit), from one lookup in
; hex_digit_table per character, unrolled into eight blocks.
; As mrvhtodw3, but the next character is loaded right after the branch,
; ahead of both address computations.
; Reads: one byte per character, in order, each once, the next only after
; the entry before it passed the stop test: nothing after the first
; non-digit, nothing after the eighth digit.
; Preserves: ebx, pushed; esi, edi, ebp untouched.

        stdcall_global mrvhtodw4, 4
        c_extern hex_digit_table

        code_section

mrvhtodw4:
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
        mov     cl, [edx+1]
        lea     eax, [eax*4+0]          ; acc * 4
        lea     eax, [ebx+eax*4]        ; entry + acc * 16

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        mov     cl, [edx+2]
        lea     eax, [eax*4+0]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        mov     cl, [edx+3]
        lea     eax, [eax*4+0]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        mov     cl, [edx+4]
        lea     eax, [eax*4+0]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        mov     cl, [edx+5]
        lea     eax, [eax*4+0]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        mov     cl, [edx+6]
        lea     eax, [eax*4+0]
        lea     eax, [ebx+eax*4]

        movzx   ebx, byte [ecx]
        or      bl, bl
        js      .exit
        mov     cl, [edx+7]
        lea     eax, [eax*4+0]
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

        unrolled_layout mrvhtodw4
