%include "platform/abi.inc"

; clear_vector_states(states), stdcall, one argument: XSAVE components
; (bits of XCR0's low half) to put in their initial state, by XRSTOR from
; a zero header, so that no sample inherits what a routine before it left
; in them. On an AMD Zen 4 (family 19h model 11h) a routine that used
; ymm or zmm registers left the SSSE3 code after it 2 to 10 times slower,
; VZEROUPPER or VZEROALL notwithstanding, until the system restored the
; registers; XRSTOR of the initial state ends that at once.
; Only where the system enables XSAVE (CPUID leaf 1 ECX bit 27), with
; states a subset of XCR0.
; Reads: the 576 bytes of its zero area. Preserves: ebx, esi, edi, ebp;
; the registers of the components in states become zero.

        stdcall_global clear_vector_states, 4

        code_section

clear_vector_states:
        mov     eax, [esp+4]
        xor     edx, edx
        mov     ecx, zero_area + 63
        and     ecx, -64                ; XRSTOR's area is 64-byte aligned
        xrstor  [ecx]
        ret     4

        rodata_section
; The legacy area, which the states never include, then the header: its
; XSTATE_BV of zero asks for each state's initial value, its XCOMP_BV of
; zero for the standard form. 63 bytes to align it in.
zero_area:
        times 512 + 64 + 63 db 0
