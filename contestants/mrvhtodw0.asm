%include "platform/abi.inc"
%include "contestants/unrolled_layout.inc"

; mrvhtodw0(text) -> eax, stdcall, one argument
; The value of the text's leading run of hex digits, at most eight, most
; significant first (0 when it opens with a non-digit), from one lookup in
; hex_digit_table per character, unrolled into eight blocks.
; Shifting the entry left by 28 drops its stop mark, bit 4, into the carry;
; the digit, now in the top nibble, is added there and rotated down to the
; bottom, the next character's load between the two.
; Reads: one byte per character, in order, each once, the next only after
; the entry before it passed the stop test: nothing after the first
; non-digit, nothing after the eighth digit.
; Preserves: ebx, pushed; esi, edi, ebp untouched.

        stdcall_global mrvhtodw0, 4
        c_extern hex_digit_table

        code_section

mrvhtodw0:
        push    ebx
        mov     edx, [esp+8]
        xor     eax, eax
        mov     ecx, hex_digit_table    ; 256-byte aligned: cl selects the entry
        mov     cl, [edx]

        movzx   ebx, byte [ecx]
        shl     ebx, 28                 ; stop mark, bit 4, into the carry
.first_branch:
        jc      .exit
.first_fold:
        lea     eax, [ebx+eax]          ; top nibble still clear: an OR
        mov     cl, [edx+1]
        rol     eax, 4                  ; the new digit to the bottom

        movzx   ebx, byte [ecx]
        shl     ebx, 28
        jc      .exit
        lea     eax, [ebx+eax]
        mov     cl, [edx+2]
        rol     eax, 4

        movzx   ebx, byte [ecx]
        shl     ebx, 28
        jc      .exit
        lea     eax, [ebx+eax]
        mov     cl, [edx+3]
        rol     eax, 4

        movzx   ebx, byte [ecx]
        shl     ebx, 28
        jc      .exit
        lea     eax, [ebx+eax]
        mov     cl, [edx+4]
        rol     eax, 4

        movzx   ebx, byte [ecx]
        shl     ebx, 28
        jc      .exit
        lea     eax, [ebx+eax]
        mov     cl, [edx+5]
        rol     eax, 4

        movzx   ebx, byte [ecx]
        shl     ebx, 28
        jc      .exit
        lea     eax, [ebx+eax]
        mov     cl, [edx+6]
        rol     eax, 4

        movzx   ebx, byte [ecx]
        shl     ebx, 28
        jc      .exit
        lea     eax, [ebx+eax]
        mov     cl, [edx+7]
        rol     eax, 4

        movzx   ebx, byte [ecx]
        shl     ebx, 28
        jc      .exit
        lea     eax, [ebx+eax]
        rol     eax, 4
.exit:
        pop     ebx
        ret     4
.end:
        align   16

        unrolled_layout mrvhtodw0
