%include "platform/abi.inc"

; Apart from cpuid.asm, in hexlab's platform library: hexbench links
; cpuid.asm whole, and its program's bytes are pinned.

; read_xcr0() -> eax, stdcall, no arguments
; The low half of XCR0 (XGETBV with ecx = 0): which register states the
; system saves. Only where CPUID leaf 1 reports OSXSAVE (ECX bit 27).
; Reads: nothing in memory. Preserves: ebx, esi, edi, ebp.

        stdcall_global read_xcr0, 0

        code_section

read_xcr0:
        xor     ecx, ecx
        xgetbv
        ret
