%include "platform/abi.inc"
%include "contestants/roster.inc"
%include "hexlab/measure/timed_stretch.inc"
%use smartalign
        alignmode p6

; The lab's timed stretches. Every routine it measures, the roster's
; contestants, the compiler-built baselines and the null routine, gets two
; samplers of its own, one per way of closing the timed stretch, each with a
; direct call of its routine, so that nothing in the timed part reads a
; table or calls through a pointer.
;
; sampler(text, calls) -> edx:eax, stdcall, two arguments
; Ticks of a loop of calls calls of the routine with text, calls >= 1, run
; once untimed, then timed: CPUID (leaf 0), the untimed pass, then LFENCE and
; RDTSC; after the timed pass RDTSCP then CPUID, or CPUID then RDTSC for
; processors without RDTSCP. Every sampler has the same
; code before its loop head, so the do-nothing filler up to the 16-byte
; boundary is the same in all of them.
; Preserves: ebx, esi, edi, ebp.
;
; lab_routines: one LabRoutine per roster row, then the baselines:
; name text, routine, sampler with RDTSCP, sampler with CPUID only.
; lab_routine_count: its rows. null_lab_routine: the record of the null
; routine.
;
; chain_ticks_rdtscp(passes), chain_ticks_cpuid(passes) -> edx:eax, stdcall,
; one argument: ticks of passes x chain_adds_per_pass dependent additions of
; one cycle each, passes >= 1, between the same barriers. Preserves: ebx,
; esi, edi, ebp.

        stdcall_global null_routine, 4
        stdcall_global null_latency_routine, 4
        stdcall_global chain_ticks_rdtscp, 4
        stdcall_global chain_ticks_cpuid, 4
        c_global lab_routines
        c_global lab_routine_count
        c_global null_lab_routine
        c_global chain_adds_per_pass

%define adds_per_pass 64

; The routines the lab times besides the roster: the baselines, then the
; limit baselines (limits/limits.asm, in the order of limits/limits.cpp).
%macro baseline_rows 1
        %1 cpp_loop
        %1 cpp_from_chars
        %1 limit_ssse3
        %1 limit_swar
        %1 limit_pext
        %1 limit_vbmi
        %1 limit_arithmetic_ssse3
        %1 limit_nibble_ssse3
%endmacro

; sampler routine_name, label, rdtscp|cpuid[, after_call_label]
; after_call_label, when given, marks the end of the call instruction.
%macro sampler 3-4
        code_section
        align   16
%2:
        save_registers
        mov     esi, [esp+20]           ; text
        mov     edi, [esp+24]           ; calls
        begin_untimed_pass
        align   16
%%calls:
        push    esi
        call    stdcall_symbol(%1, 4)
    %if %0 == 4
%4:
    %endif
        sub     edi, 1
        jnz     %%calls
        timed_pass_after %%calls
        end_timing %3
        restore_registers
        ret     8
%endmacro

; latency_sampler routine_name, label, rdtscp|cpuid
; The same loop, its calls one after another: each call's text is at the
; last result plus (text - the result on text), by five imul by 1 and one
; lea, so that a call cannot start before the one before it has returned
; its result. An untimed first call gives that result; then the loop runs
; twice, as the sampler's does. For the routine's latency: the lea, the
; argument's store and load and the call itself are the latency null
; routine's, which returns its argument and is timed the same way.
%macro latency_sampler 3-5
        code_section
        align   16
%2:
        save_registers
        mov     esi, [esp+20]           ; text
        mov     edi, [esp+24]           ; calls
        push    esi
        call    stdcall_symbol(%1, 4)
    %if %0 == 5
%4:
    %endif
        mov     ebx, esi
        sub     ebx, eax
        movd    xmm7, ebx               ; text - result, kept from cpuid
        begin_untimed_pass
        movd    ebx, xmm7
        align   16
%%calls:
        push    esi
        call    stdcall_symbol(%1, 4)
    %if %0 == 5
%5:
    %endif
    ; 15 cycles of chain no processor folds away, well above the call and
    ; return's own pace: with 9, a core shared with another thread ran the
    ; bare loop past its chain and took that from short routines' latency.
    %rep 5
        imul    eax, eax, 1
    %endrep
        lea     esi, [eax+ebx]          ; text, through the result
        sub     edi, 1
        jnz     %%calls
        timed_pass_after %%calls
        end_timing %3
        restore_registers
        ret     8
%endmacro

; timed_row sampler, prefix, name: the routine's two samplers, labelled
; prefix_name_rdtscp and prefix_name_cpuid for a reader of the disassembly,
; and the record of its row, named at prefix_name_name.
%macro timed_row 3
        %1      %3, %{2}_%{3}_rdtscp, rdtscp
        %1      %3, %{2}_%{3}_cpuid, cpuid
        rodata_section
        dd      %{2}_name_ %+ %3, stdcall_symbol(%3, 4), %{2}_%{3}_rdtscp, %{2}_%{3}_cpuid
%endmacro

; row_name prefix, name, suffix: the row's name as a C string.
%macro row_name 3
%{1}_name_ %+ %2:
        %defstr name_text %2
        db      name_text, %3, 0
%endmacro

; lab_row name[, family, cycle_label, size_label]: the row "name".
%macro lab_row 1-4
        timed_row sampler, sample, %1
%endmacro

%macro lab_name 1-4
        row_name sample, %1, ""
%endmacro

; latency_row name[, ...]: the row "name latency", which calls the same
; routine one call after another.
%macro latency_row 1-4
        timed_row latency_sampler, latency, %1
%endmacro

%macro latency_name 1-4
        row_name latency, %1, " latency"
%endmacro

%macro declare_routine 1-4
        extern  stdcall_symbol(%1, 4)
%endmacro

%macro chain 2
        code_section
        align   16
%1:
        save_registers
        mov     edi, [esp+20]           ; passes
        mov     ecx, edi                ; an addend no renamer can fold away
        begin_timing
        align   16
%%pass:
    %rep adds_per_pass
        add     ebx, ecx
    %endrep
        sub     edi, 1
        jnz     %%pass
        end_timing %2
        restore_registers
        ret     4
%endmacro

        roster_rows declare_routine
        baseline_rows declare_routine

        code_section
        align   16
null_routine:
        ret     4

; null_latency_routine(text) -> eax = text, stdcall: the latency loop's own
; cost, with the argument's load that every routine makes.
        align   16
null_latency_routine:
        mov     eax, [esp+4]
        ret     4

        chain chain_ticks_rdtscp, rdtscp
        chain chain_ticks_cpuid, cpuid

        rodata_section
        align   4
lab_routines:
        roster_rows lab_row
        baseline_rows lab_row
        roster_rows latency_row
        baseline_rows latency_row
        latency_row null_latency_routine
lab_routines_end:

        rodata_section
null_lab_routine:
        lab_row null_routine

        rodata_section
lab_routine_count:
        dd      (lab_routines_end - lab_routines) / 16
chain_adds_per_pass:
        dd      adds_per_pass
        roster_rows lab_name
        baseline_rows lab_name
        lab_name null_routine
        roster_rows latency_name
        baseline_rows latency_name
latency_name_null_latency_routine:
        db      "null_routine latency", 0

; placed_sampler_with_rdtscp, placed_sampler_with_cpuid: templates of the
; samplers of the placed copies, one per way of closing the timed stretch:
; start, offset of the end of its call, size up to the end of its ret. Made
; by the same macro as every sampler above, so that the timed part has the
; same shape; hexlab copies one next to each placed copy of a contestant
; and patches the call's rel32 to reach it. As built they time the null
; routine.
        c_global placed_sampler_with_rdtscp
        c_global placed_sampler_with_cpuid

%macro placed_sampler 1
        sampler null_routine, placed_%1, %1, placed_%1_after_call
placed_%1_end:
        rodata_section
        align   4
placed_sampler_with_%1:
        dd      placed_%1, placed_%1_after_call - placed_%1, placed_%1_end - placed_%1, 0
%endmacro

        placed_sampler rdtscp
        placed_sampler cpuid

; placed_latency_sampler_with_rdtscp, placed_latency_sampler_with_cpuid:
; the latency samplers as templates, for routines of one's own: both of
; their calls patched. As built they time the latency null routine.
        c_global placed_latency_sampler_with_rdtscp
        c_global placed_latency_sampler_with_cpuid

%macro placed_latency_sampler 1
        latency_sampler null_latency_routine, placed_latency_%1, %1, placed_latency_%1_first, placed_latency_%1_after_call
placed_latency_%1_end:
        rodata_section
        align   4
placed_latency_sampler_with_%1:
        dd      placed_latency_%1, placed_latency_%1_after_call - placed_latency_%1
        dd      placed_latency_%1_end - placed_latency_%1, placed_latency_%1_first - placed_latency_%1
%endmacro

        placed_latency_sampler rdtscp
        placed_latency_sampler cpuid
