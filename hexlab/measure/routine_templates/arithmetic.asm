; The arithmetic family: each character up to a zero byte or a space adds
; c - 55 when c >= 40h, else c - 16, where c is its code with bit 5 cleared;
; no validation, the value modulo 2^32.

mine:
        mov     edx, [esp+4]            ; the text
        xor     eax, eax
.next:
        movzx   ecx, byte [edx]
        and     ecx, 0DFh               ; bit 5 cleared: a space becomes 0 too
        jz      .done
        inc     edx
        cmp     ecx, 40h
        jb      .below_40h
        sub     ecx, 55 - 16
.below_40h:
        sub     ecx, 16
        shl     eax, 4
        add     eax, ecx                ; acc * 16 + digit
        jmp     .next
.done:
        ret     4
.end:
