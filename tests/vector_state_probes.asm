%include "platform/abi.inc"

; For the test of clear_vector_states: what XINUSE says, and a write that
; leaves the AVX state in use.

        stdcall_global reports_states_in_use, 0
        stdcall_global vector_states_in_use, 0
        stdcall_global fill_upper_halves, 0

        code_section

; reports_states_in_use() -> eax: 1 where XGETBV with ecx = 1 (XINUSE) is
; there (CPUID leaf 0Dh, sub-leaf 1, EAX bit 2), else 0. Only where the
; processor has leaf 0Dh. Preserves: ebx, esi, edi, ebp.
reports_states_in_use:
        push    ebx
        mov     eax, 0Dh
        mov     ecx, 1
        cpuid
        shr     eax, 2
        and     eax, 1
        pop     ebx
        ret

; vector_states_in_use() -> eax: XINUSE's low half, the components not in
; their initial state. Preserves: ebx, esi, edi, ebp.
vector_states_in_use:
        mov     ecx, 1
        xgetbv
        ret

; fill_upper_halves(): ymm0 all ones, with no VZEROUPPER after it. Only
; where the system saves the AVX state. Preserves: every register but ymm0.
fill_upper_halves:
        vpcmpeqb ymm0, ymm0, ymm0
        ret
