%include "platform/abi.inc"

; text_length(text) -> eax, stdcall, one argument
; The number of bytes before the first zero byte.
; Reads: whole 32-bit words from the text's first byte on, whatever its
; alignment, up to the word that holds the terminator: 3 - (length mod 4)
; bytes past the terminator, which the caller's storage must hold.
; Preserves: ebx, esi, edi, ebp (uses only eax, ecx, edx).

        stdcall_global text_length, 4

; Zero-byte flags of one word: bit 7 of each byte whose byte is zero is set
; in eax (bytes above a zero byte may be flagged too; only the lowest counts).
%macro next_word_flags 0
        mov     edx, [ecx]
        add     ecx, 4
        lea     eax, [edx-01010101h]
        not     edx
        and     eax, edx
        and     eax, 80808080h
        jnz     .found
%endmacro

        code_section

text_length:
        mov     ecx, [esp+4]
.next_16_bytes:
        next_word_flags
        next_word_flags
        next_word_flags
        next_word_flags
        jmp     .next_16_bytes
.found:
        ; ecx is 4 past the flagged word
        test    eax, 8080h
        jnz     .lower_half
        shr     eax, 16
        add     ecx, 2
.lower_half:
        add     al, al                  ; carry: the lower byte of the pair is the zero
        sbb     ecx, [esp+4]
        lea     eax, [ecx-3]
        ret     4
