%include "platform/abi.inc"

; query_cpuid(leaf, registers), stdcall, two arguments
; Executes CPUID with EAX = leaf and ECX = 0 and stores EAX, EBX, ECX, EDX,
; in this order, in the four 32-bit words at registers.
; Preserves: ebx, esi, edi, ebp.

        stdcall_global query_cpuid, 8

        code_section

query_cpuid:
        push    ebx                     ; cpuid writes ebx
        push    edi
        mov     eax, [esp+12]
        mov     edi, [esp+16]
        xor     ecx, ecx
        cpuid
        mov     [edi], eax
        mov     [edi+4], ebx
        mov     [edi+8], ecx
        mov     [edi+12], edx
        pop     edi
        pop     ebx
        ret     8
