%include "platform/abi.inc"

; The lab's limit baselines: each family's results by the quickest known
; techniques, for the distance of every routine to what this processor can
; do. Each is a one-argument stdcall routine like a contestant. Each reads
; the 8-byte word at the text's start or, for a longer text, the words that
; hold its end and its last 8 bytes: at most 7 bytes past the byte that ends
; its reading, never a byte before the text. The lab picks them by CPUID
; (hexlab/measure/limits/limits.cpp says which extension each needs).

        stdcall_global limit_ssse3, 4
        stdcall_global limit_swar, 4
        stdcall_global limit_pext, 4
        stdcall_global limit_vbmi, 4
        stdcall_global limit_arithmetic_ssse3, 4
        stdcall_global limit_nibble_ssse3, 4
        c_global limits_code_start
        c_global limits_code_end

        rodata_section
        align   16
low_nibbles:
        times 16 db 0Fh
zeros:
        times 16 db 0
; Per high nibble of a byte: 10h when a digit may follow (3), 20h plus the
; 9 that turns the low nibble of a letter into its value (4 and 6).
table_by_high:
        db      0, 0, 0, 10h, 29h, 0, 29h, 0, 0, 0, 0, 0, 0, 0, 0, 0
; Per low nibble: 10h for 0 to 9, 20h for 1 to 6 (A to F).
table_by_low:
        db      10h, 30h, 30h, 30h, 30h, 30h, 30h, 10h, 10h, 10h, 0, 0, 0, 0, 0, 0
; Digit pairs, the later digit first: value = first + 16 * second.
later_first_weights:
        times 8 db 1, 16
; Word pairs the same way: value = first + 256 * second.
later_first_word_weights:
        times 4 dw 1, 256
x_df:
        times 16 db 0DFh
x_40:
        times 16 db 40h
x_27:
        times 16 db 39
; Per high nibble of a byte: 9 * (nibble SHR 2), the nibble family's b SHR 6.
nine_by_quarter:
        db      0, 0, 0, 0, 9, 9, 9, 9, 18, 18, 18, 18, 27, 27, 27, 27
; Row n (0 to 8): the pshufb order that puts digit n-1 first, digit 0 n-th,
; and zeros after them: the n digits read backwards, right-aligned.
backwards_by_count:
%assign count 0
%rep 9
    %assign place 0
    %rep 16
        %if place < count
        db      count - 1 - place
        %else
        db      80h
        %endif
        %assign place place + 1
    %endrep
    %assign count count + 1
%endrep
; What the arithmetic family's digits add beyond c - 55 or c - 16 when each
; is taken as c - 39 or c: 16 per digit counted, by digits counted (0 to 8).
arithmetic_offset_by_count:
        dd      0, 10h, 110h, 1110h, 11110h, 111110h, 1111110h, 11111110h, 11111110h

        code_section
limits_code_start:

; limit_ssse3(text) -> eax, stdcall, one argument: table family.
; The leading run of at most eight hex digits; the first non-digit ends it.
; Classifies the 8 bytes at the text's start by their nibbles (two pshufb
; tables), finds the first non-digit in the mask of the classes, puts the
; digits before it backwards and right-aligned (pshufb by count) and joins
; them with pmaddubsw and packuswb.
; Reads: the 8 bytes from the text's start, at most 7 past the end.
; Preserves: ebx, esi, edi, ebp; xmm0-xmm3 changed.
        align   16
limit_ssse3:
        mov     eax, [esp+4]
        movq    xmm0, [eax]
        movdqa  xmm1, xmm0
        psrlw   xmm1, 4
        pand    xmm0, [low_nibbles]
        pand    xmm1, [low_nibbles]
        movdqa  xmm2, [table_by_high]
        pshufb  xmm2, xmm1
        movdqa  xmm3, [table_by_low]
        pshufb  xmm3, xmm0
        paddb   xmm0, xmm2              ; the value in the low nibble
        pand    xmm3, xmm2              ; 0 where not a digit
        pcmpeqb xmm3, [zeros]
        pmovmskb ecx, xmm3              ; bits 8-15 are set: the movq cleared them
        tzcnt   ecx, ecx                ; bsf where there is no BMI1: ecx is never 0
        pand    xmm0, [low_nibbles]
        shl     ecx, 4
        pshufb  xmm0, [backwards_by_count+ecx]
        pmaddubsw xmm0, [later_first_weights]
        packuswb xmm0, xmm0
        movd    eax, xmm0
        ret     4

; non_digits_of_word: ecx <- 80h in each byte of the 4 text bytes in edx
; that is no hex digit, 0 elsewhere, by carries into the bytes' high bits.
; Clobbers eax. Without BMI1.
%macro non_digits_of_word 0
        mov     eax, edx
        and     eax, 7F7F7F7Fh
        lea     ecx, [eax+46464646h]    ; high bit: 3Ah or more
        lea     edi, [eax+50505050h]    ; high bit: 30h or more
        or      eax, 20202020h
        not     ecx
        and     ecx, edi                ; high bit: 30h to 39h
        lea     edi, [eax+19191919h]    ; high bit: (byte OR 20h) 67h or more
        add     eax, 1F1F1F1Fh          ; high bit: (byte OR 20h) 61h or more
        not     edi
        and     eax, edi                ; high bit: a letter A to F or a to f
        or      ecx, eax
        not     ecx
        or      ecx, edx                ; and no byte of 80h or more
        and     ecx, 80808080h
%endmacro

; The same with BMI1's andn.
%macro non_digits_of_word_bmi 0
        mov     eax, edx
        and     eax, 7F7F7F7Fh
        lea     ecx, [eax+46464646h]
        lea     edi, [eax+50505050h]
        or      eax, 20202020h
        andn    ecx, ecx, edi           ; high bit: 30h to 39h
        lea     edi, [eax+19191919h]
        add     eax, 1F1F1F1Fh
        andn    eax, edi, eax           ; high bit: a letter
        or      ecx, eax
        not     ecx
        or      ecx, edx
        and     ecx, 80808080h
%endmacro

; nibbles_of_word: edx <- the value of each of its 4 bytes as a hex digit
; (the low nibble, plus 9 where bit 6 is set), one a byte, masked to its
; nibble. Clobbers eax.
%macro nibbles_of_word 0
        mov     eax, edx
        shr     eax, 6
        and     eax, 01010101h          ; 1 in each letter's byte
        and     edx, 0F0F0F0Fh
        lea     edx, [edx+eax*8]
        add     edx, eax
        and     edx, 0F0F0F0Fh
%endmacro

; pairs_of_word: edx <- its bytes 0 and 1 as one byte (byte 0 above) in bits
; 15-8, bytes 2 and 3 in bits 7-0: the word's 4 digits' value. Clobbers eax.
%macro pairs_of_word 0
        mov     eax, edx
        shl     eax, 4
        shr     edx, 8
        or      edx, eax                ; digits 0 1 in byte 0, 2 3 in byte 2
        mov     eax, edx
        shl     eax, 8
        shr     edx, 16
        and     eax, 0FF00h
        movzx   edx, dl
        or      edx, eax
%endmacro

; limit_swar(text) -> eax, stdcall, one argument: table family, as
; limit_ssse3, in 32-bit general registers only (SWAR): each 4-byte word's
; bytes classified by carries into their high bits, their values taken from
; the low nibble and joined in pairs, then the 8 digits' value shifted right
; by 4 bits for each digit from the first non-digit on.
; Reads: the 8 bytes from the text's start, at most 7 past the end.
; Preserves: ebx, esi, edi, ebp (saved on the stack).
        align   16
limit_swar:
        push    ebx
        push    esi
        push    edi
        push    ebp
        mov     esi, [esp+20]
        mov     edx, [esi]
        non_digits_of_word
        mov     ebx, ecx                ; the first word's non-digits
        nibbles_of_word
        pairs_of_word
        mov     ebp, edx
        shl     ebp, 16                 ; the first word's digits in the high half
        mov     edx, [esi+4]
        non_digits_of_word              ; ecx: the second word's
        nibbles_of_word
        pairs_of_word
        or      ebp, edx                ; the 8 digits' value
        ; digits counted: the place of the first non-digit, 8 when none
        mov     edx, 32
        bsf     edi, ecx
        cmovz   edi, edx
        add     edi, 32
        bsf     ecx, ebx
        cmovz   ecx, edi
        shr     ecx, 3
        neg     ecx
        lea     ecx, [ecx*2+16]         ; half of 4 bits per digit not counted
        mov     eax, ebp
        shr     eax, cl
        shr     eax, cl
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        ret     4

; digits_of_word_pext: edx <- the word's 4 digits' value by BMI2's pext of
; the low nibbles of its bytes, byte-swapped. A byte's 9 may carry into the
; next byte only from a non-digit, after which nothing counts. Clobbers eax.
%macro digits_of_word_pext 0
        mov     eax, edx
        shr     eax, 6
        and     eax, 01010101h
        lea     edx, [edx+eax*8]
        add     edx, eax
        bswap   edx
        mov     eax, 0F0F0F0Fh
        pext    edx, edx, eax
%endmacro

; limit_pext(text) -> eax, stdcall, one argument: table family, as
; limit_swar, its digits joined by BMI2's pext, the first non-digit found
; with tzcnt and the value shifted with shrx.
; Reads: the 8 bytes from the text's start, at most 7 past the end.
; Preserves: ebx, esi, edi, ebp (saved on the stack).
        align   16
limit_pext:
        push    ebx
        push    esi
        push    edi
        push    ebp
        mov     esi, [esp+20]
        mov     edx, [esi]
        non_digits_of_word_bmi
        mov     ebx, ecx
        digits_of_word_pext
        mov     ebp, edx
        shl     ebp, 16
        mov     edx, [esi+4]
        non_digits_of_word_bmi
        digits_of_word_pext
        or      ebp, edx
        tzcnt   edi, ecx                ; 32 when none
        add     edi, 32
        tzcnt   ecx, ebx                ; carry: none in the first word
        cmovc   ecx, edi
        shr     ecx, 3
        neg     ecx
        lea     ecx, [ecx*2+16]
        shrx    eax, ebp, ecx
        shrx    eax, eax, ecx
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        ret     4

; last_digits_start: after the scan, edx at the byte that ends the text and
; eax at its start: ecx <- the digits that count (at most 8), edx <- the
; first of them, eax <- ecx * 16.
%macro last_digits_start 0
        mov     ecx, edx
        sub     ecx, eax
        mov     eax, 8
        cmp     ecx, eax
        cmova   ecx, eax
        sub     edx, ecx
        mov     eax, ecx
        shl     eax, 4
%endmacro

; join_backwards: xmm0 <- value of the digit bytes in xmm0 (each < 256 / 16
; after weighting is not needed: each below 200), read backwards by the row at
; backwards_by_count+eax; eax <- their value modulo 2^32. Clobbers edx, xmm1.
%macro join_backwards 0
        pshufb  xmm0, [backwards_by_count+eax]
        pmaddubsw xmm0, [later_first_weights]
        pmaddwd xmm0, [later_first_word_weights]
        pshufd  xmm1, xmm0, 1
        movd    eax, xmm1
        movd    edx, xmm0
        shl     eax, 16
        add     eax, edx
%endmacro

; limit_arithmetic_ssse3(text) -> eax, stdcall, one argument: arithmetic
; family: each byte up to a zero byte or a space adds c - 55 (c >= 40h) or
; c - 16, c the byte with bit 5 cleared; only the last 8 count (mod 2^32).
; Finds the end 8 bytes at a time (pcmpeqb on the bytes with bit 5 cleared,
; pmovmskb, bsf), then reads the last 8 bytes or fewer once, takes each as
; c - 39 or c (pmaxub, pcmpeqb), joins them backwards with pshufb, pmaddubsw
; and pmaddwd, and takes off the 16 per digit that this adds.
; Reads: the text in 8-byte words from its start, at most 7 bytes past the
; end, then its last 8 bytes again.
; Preserves: ebx, esi, edi, ebp; xmm0, xmm1 changed.
        align   16
limit_arithmetic_ssse3:
        mov     eax, [esp+4]
        mov     edx, eax
.scan:
        movq    xmm0, [edx]
        pand    xmm0, [x_df]
        pcmpeqb xmm0, [zeros]           ; zero byte or space
        pmovmskb ecx, xmm0              ; bits 8-15 are set
        tzcnt   ecx, ecx                ; bsf where there is no BMI1
        add     edx, ecx
        cmp     ecx, 8
        je      .scan
        last_digits_start
        movq    xmm0, [edx]
        pand    xmm0, [x_df]            ; c
        movdqa  xmm1, [x_40]
        pmaxub  xmm1, xmm0
        pcmpeqb xmm1, xmm0              ; c >= 40h
        pand    xmm1, [x_27]
        psubb   xmm0, xmm1              ; the digit plus 16
        join_backwards
        sub     eax, [arithmetic_offset_by_count+ecx*4]
        ret     4

; limit_nibble_ssse3(text) -> eax, stdcall, one argument: nibble family:
; each byte b up to the zero byte adds (b AND 0Fh) + 9 * (b SHR 6); only the
; last 8 count (mod 2^32). Finds the end as limit_arithmetic_ssse3 does,
; takes 9 * (b SHR 6) from a pshufb table by b's high nibble, and joins the
; digits the same way.
; Reads: the text in 8-byte words from its start, at most 7 bytes past the
; end, then its last 8 bytes again.
; Preserves: ebx, esi, edi, ebp; xmm0-xmm2 changed.
        align   16
limit_nibble_ssse3:
        mov     eax, [esp+4]
        mov     edx, eax
.scan:
        movq    xmm0, [edx]
        pcmpeqb xmm0, [zeros]
        pmovmskb ecx, xmm0              ; bits 8-15 are set
        tzcnt   ecx, ecx                ; bsf where there is no BMI1
        add     edx, ecx
        cmp     ecx, 8
        je      .scan
        last_digits_start
        movq    xmm0, [edx]
        movdqa  xmm1, xmm0
        psrlw   xmm1, 4
        pand    xmm1, [low_nibbles]
        movdqa  xmm2, [nine_by_quarter]
        pshufb  xmm2, xmm1
        pand    xmm0, [low_nibbles]
        paddb   xmm0, xmm2
        join_backwards
        ret     4

; limit_vbmi(text) -> eax, stdcall, one argument: table family, as
; limit_ssse3, with AVX-512: each byte's digit value from a 128-byte table
; by vpermi2b (VBMI), the non-digits as a mask register (vpcmpub, and
; vpmovb2m for the bytes of 80h and more), counted with tzcnt.
; Reads: the 8 bytes from the text's start, at most 7 past the end.
; Preserves: ebx, esi, edi, ebp; xmm0-xmm2 and k1, k2 changed; upper
; halves cleared on return.
        align   16
limit_vbmi:
        mov     eax, [esp+4]
        vmovq   xmm0, [eax]
        vmovdqa64 zmm1, [digit_values]
        vpermt2b zmm1, zmm0, [digit_values+64] ; by the byte's low 7 bits
        vpcmpub k1, xmm1, [sixteens], 5 ; not less than 16: no digit
        vpmovb2m k2, xmm0               ; 80h or more
        korw    k1, k1, k2
        kmovd   ecx, k1
        or      ecx, 100h
        tzcnt   ecx, ecx
        shl     ecx, 4
        vpshufb xmm1, xmm1, [backwards_by_count+ecx]
        vpmaddubsw xmm1, xmm1, [later_first_weights]
        vpackuswb xmm1, xmm1, xmm1
        vmovd   eax, xmm1
        vzeroupper
        ret     4
limits_code_end:

        rodata_section
        align   64
; The value of each code below 80h as a hex digit, 0FFh for a non-digit.
digit_values:
%assign code 0
%rep 128
    %if code >= '0' && code <= '9'
        db      code - '0'
    %elif code >= 'A' && code <= 'F'
        db      code - 'A' + 10
    %elif code >= 'a' && code <= 'f'
        db      code - 'a' + 10
    %else
        db      0FFh
    %endif
    %assign code code + 1
%endrep
sixteens:
        times 16 db 16
