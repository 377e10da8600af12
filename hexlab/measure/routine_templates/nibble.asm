; The nibble family: each byte b up to the zero byte adds the digit
; (b AND 0Fh) + 9 * (b SHR 6); no validation, the value modulo 2^32.

mine:
        push    ebx                     ; the caller's: kept
        mov     edx, [esp+8]            ; the text, above the pushed ebx
        xor     eax, eax
.next:
        movzx   ecx, byte [edx]
        test    ecx, ecx
        jz      .done
        inc     edx
        mov     ebx, ecx
        and     ebx, 0Fh                ; the low nibble
        shr     ecx, 6                  ; 1 from 40h on: the letters
        lea     ecx, [ecx+ecx*8]
        add     ebx, ecx                ; + 9 for a letter
        shl     eax, 4
        add     eax, ebx
        jmp     .next
.done:
        pop     ebx
        ret     4
.end:
