%include "platform/abi.inc"
%include "contestants/unrolled_layout.inc"

; mrvhtodw2(text) -> eax, stdcall, one argument
; The value of the text's leading run of hex digits, at most eight, most
; significant first (0 when it opens with a non-digit), from one lookup in
; hex_digit_table per character, unrolled into eight blocks.
; Each entry is loaded sign-extended and tested whole, negative marking the
; stop; the accumulator is shifted by 4 and the entry added, the next
; character's load between the two.
; Reads: one byte per character, in order, each once, the next only after
; the entry before it passed the stop test: nothing after the first
; non-digit, nothing after the eighth digit.
; Preserves: ebx, pushed; esi, edi, ebp untouched.

        stdcall_global mrvhtodw2, 4
        c_extern hex_digit_table

        code_section

mrvhtodw2:
        push    ebx
        mov     edx, [esp+8]
        xor     eax, eax
        mov     ecx, hex_digit_table    ; 256-byte aligned: cl selects the entry
        mov     cl, [edx]

        movsx   ebx, byte [ecx]
        test    ebx, ebx                ; stop mark, bit 7, into the sign
.first_branch:
        js      .exit
.first_fold:
        shl     eax, 4
        mov     cl, [edx+1]
        lea     eax, [ebx+eax]

        movsx   ebx, byte [ecx]
        test    ebx, ebx
        js      .exit
        shl     eax, 4
        mov     cl, [edx+2]
        lea     eax, [ebx+eax]

        movsx   ebx, byte [ecx]
        test    ebx, ebx
        js      .exit
        shl     eax, 4
        mov     cl, [edx+3]
        lea     eax, [ebx+eax]

        movsx   ebx, byte [ecx]
        test    ebx, ebx
        js      .exit
        shl     eax, 4
        mov     cl, [edx+4]
        lea     eax, [ebx+eax]

        movsx   ebx, byte [ecx]
        test    ebx, ebx
        js      .exit
        shl     eax, 4
        mov     cl, [edx+5]
        lea     eax, [ebx+eax]

        movsx   ebx, byte [ecx]
        test    ebx, ebx
        js      .exit
        shl     eax, 4
        mov     cl, [edx+6]
        lea     eax, [ebx+eax]

        movsx   ebx, byte [ecx]
        test    ebx, ebx
        js      .exit
        shl     eax, 4
        mov     cl, [edx+7]
        lea     eax, [ebx+eax]

        movsx   ebx, byte [ecx]
        test    ebx, ebx
        js      .exit
        shl     eax, 4
        lea     eax, [ebx+eax]
.exit:
        pop     ebx
        ret     4
.end:
        align   16

        unrolled_layout mrvhtodw2
