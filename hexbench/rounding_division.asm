%include "platform/abi.inc"

; divide_rounded(value, divisor), stdcall, two arguments
; *value <- *value / *divisor, rounded to nearest with ties to even, where
; value points to a signed 64-bit integer and divisor to a signed 32-bit one.
; Resets the x87 unit first (round to nearest, 64-bit significand, all
; exceptions masked); with a 64-bit significand the quotient of any signed
; 64-bit count by 10000 rounds exactly, which 53-bit doubles do not.
; Leaves the x87 unit reset, its stack empty.
; Preserves: ebx, esi, edi, ebp.

        stdcall_global divide_rounded, 8

        code_section

divide_rounded:
        mov     eax, [esp+4]
        mov     ecx, [esp+8]
        fninit
        fild    qword [eax]
        fidiv   dword [ecx]
        fistp   qword [eax]
        ret     8
