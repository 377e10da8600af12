%include "platform/abi.inc"
%include "contestants/roster.inc"
%include "console/number_buffer.inc"
%use smartalign
        alignmode p6

; The timed stretch of every measurement: for each series and roster row a
; routine of its own, with its own two loops and a direct call of its
; contestant, so that nothing inside the timed part reads the roster.
;
; timed_stretches: measurement_count routine addresses, series by series in
; roster order. Each routine, void(void), times 10000 passes of an empty
; reference loop and 10000 calls of its contestant with test_input, and
; leaves (call-loop ticks - reference-loop ticks) in cycle_total.
; Preserves ebx, esi, edi, ebp.
; timed_loop_heads: the reference loop and the call loop of each, in the same
; order, for the tests.
; measurement_buffers: a number buffer per measurement; code_size_buffers: a
; number buffer per roster row.

        c_extern test_input
        c_extern loop_counter
        c_extern cycle_total
        c_global timed_stretches
        c_global timed_loop_heads
        c_global measurement_count
        c_global series_count
        c_global calls_per_measurement
        c_global measurement_buffers
        c_global measurement_buffers_end
        c_global code_size_buffers
        c_global code_size_buffers_end

%define series 3
%define calls 10000

; Leaf 0: keeps earlier instructions from overlapping what follows.
%macro serialize 0
        xor     eax, eax
        cpuid
%endmacro

%macro declare_contestant 4
        extern  stdcall_symbol(%1, 4)
%endmacro

%assign rows 0
%macro count_row 4
        %assign rows rows + 1
%endmacro

%assign measurements 0
%macro timed_stretch 4
        code_section
        align   16
measurement_%[measurements]:
        push    ebx                     ; cpuid writes ebx
        push    esi
        push    edi
        serialize
        rdtsc
        mov     esi, eax
        mov     edi, edx                ; t0
        mov     dword [loop_counter], calls
        serialize
        align   16
.reference_loop:
        sub     dword [loop_counter], 1
        jnz     .reference_loop
        serialize
        rdtsc
        sub     eax, esi
        sbb     edx, edi
        mov     esi, eax
        mov     edi, edx                ; overhead = t1 - t0
        serialize
        rdtsc
        add     esi, eax
        adc     edi, edx                ; t2 + overhead
        mov     dword [loop_counter], calls
        serialize
        align   16
.call_loop:
        push    test_input
        call    stdcall_symbol(%1, 4)
        sub     dword [loop_counter], 1
        jnz     .call_loop
        serialize
        rdtsc
        sub     eax, esi
        sbb     edx, edi                ; (t3 - t2) - overhead
        mov     [cycle_total], eax
        mov     [cycle_total+4], edx
        pop     edi
        pop     esi
        pop     ebx
        ret
        %assign measurements measurements + 1
%endmacro

        roster_rows declare_contestant
        roster_rows count_row

%rep series
        roster_rows timed_stretch
%endrep

        rodata_section
        align   4
timed_stretches:
%assign measurement 0
%rep measurements
        dd      measurement_%[measurement]
        %assign measurement measurement + 1
%endrep

timed_loop_heads:
%assign measurement 0
%rep measurements
        dd      measurement_%[measurement].reference_loop, measurement_%[measurement].call_loop
        %assign measurement measurement + 1
%endrep

        rodata_section
measurement_count:
        dd      measurements
series_count:
        dd      series
calls_per_measurement:
        dd      calls

        section .bss
measurement_buffers:
        resb    measurements * number_buffer_size
measurement_buffers_end:
code_size_buffers:
        resb    rows * number_buffer_size
code_size_buffers_end:
