%include "platform/abi.inc"
%include "harness/roster.inc"
%include "console/number_buffer.inc"

; roster: one RosterEntry a row (routine, cycle label, size label, code size),
; roster_size rows; code_size_buffers: a number buffer per row.

        c_global roster
        c_global roster_size
        c_global code_size_buffers
        c_global code_size_buffers_end


%macro declare_contestant 3
        extern  stdcall_symbol(%1, 4)
        extern  c_symbol(%1 %+ _code_size)
%endmacro

%assign rows 0
%macro roster_entry 3
        rodata_section
        dd      stdcall_symbol(%1, 4), %%cycle_label, %%size_label, c_symbol(%1 %+ _code_size)
        data_section
%%cycle_label:
        db      %2, 0
%%size_label:
        db      %3, 0
        %assign rows rows + 1
%endmacro

        roster_rows declare_contestant

        rodata_section
        align   4
roster:
        roster_rows roster_entry

        data_section
        db      0, 0, 0                 ; text_length reads whole words past the last terminator

        rodata_section
roster_size:
        dd      rows

        section .bss
code_size_buffers:
        resb    rows * number_buffer_size
code_size_buffers_end:
