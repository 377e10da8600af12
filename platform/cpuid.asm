%include "platform/abi.inc"

; read_cpuid(leaf, registers), stdcall, two arguments
; Runs CPUID with eax = leaf (ecx = 0, for leaves with sub-leaves) and
; stores EAX, EBX, ECX, EDX to registers[0] to registers[3].
; Reads: nothing in memory. Writes: the 16 bytes at registers.
; Preserves: ebx, esi, edi, ebp.

        stdcall_global read_cpuid, 8

        code_section

read_cpuid:
        push    ebx
        push    esi
        mov     eax, [esp+12]
        mov     esi, [esp+16]
        xor     ecx, ecx
        cpuid
        mov     [esi], eax
        mov     [esi+4], ebx
        mov     [esi+8], ecx
        mov     [esi+12], edx
        pop     esi
        pop     ebx
        ret     8
