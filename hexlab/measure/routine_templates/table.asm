; The table family: the value of the leading run of hex digits, at most
; eight; the first non-digit ends it, and nothing after it or after the
; eighth digit is read.

mine:
        push    ebx                     ; the caller's: kept
        mov     edx, [esp+8]            ; the text, above the pushed ebx
        xor     eax, eax
        mov     ecx, 8                  ; digits left
.next:
        movzx   ebx, byte [edx]
        movzx   ebx, byte [hex_digit_table+ebx]
        test    bl, 80h                 ; 0FFh: not a digit
        jnz     .done
        inc     edx
        shl     eax, 4
        or      eax, ebx
        dec     ecx
        jnz     .next
.done:
        pop     ebx
        ret     4
.end:
