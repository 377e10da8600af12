%include "platform/abi.inc"
%include "hexlab/measure/timed_stretch.inc"
%use smartalign
        alignmode p6

; A probe of another kind than the calibration's dependent chain: additions
; on five registers that do not depend on each other, so that their rate is
; set by the arithmetic units' throughput, which a busy sibling thread of
; the same core shares, rather than by the one-cycle latency of an add, which
; it leaves alone.
;
; wide_adds_ticks_rdtscp(passes), wide_adds_ticks_cpuid(passes) -> edx:eax,
; stdcall, one argument: ticks of passes x wide_adds_per_pass independent
; additions, passes >= 1, between the same barriers as the lab's samplers
; (CPUID, RDTSC before; RDTSCP, CPUID or CPUID, RDTSC after).
; Preserves: ebx, esi, edi, ebp.

        stdcall_global wide_adds_ticks_rdtscp, 4
        stdcall_global wide_adds_ticks_cpuid, 4
        c_global wide_adds_per_pass

%define groups_per_pass 16

; wide_adds label, rdtscp|cpuid
%macro wide_adds 2
        code_section
        align   16
%1:
        save_registers
        mov     edi, [esp+20]           ; passes
        begin_timing
        align   16
%%pass:
    %rep groups_per_pass
        add     eax, 1
        add     ebx, 1
        add     ecx, 1
        add     edx, 1
        add     esi, 1
    %endrep
        sub     edi, 1
        jnz     %%pass
        end_timing %2
        restore_registers
        ret     4
%endmacro

        wide_adds wide_adds_ticks_rdtscp, rdtscp
        wide_adds wide_adds_ticks_cpuid, cpuid

        rodata_section
        align   4
wide_adds_per_pass:
        dd      groups_per_pass * 5
