%include "platform/abi.inc"
%include "contestants/roster.inc"

; roster: one RosterEntry a row (name, family, routine, cycle label, size
; label, code size, layout), roster_size rows. All texts are zero-terminated.

        c_global roster
        c_global roster_size

%macro declare_contestant 4
        extern  stdcall_symbol(%1, 4)
        extern  c_symbol(%1 %+ _code_size)
        extern  c_symbol(%1 %+ _layout)
%endmacro

%assign rows 0
%macro roster_entry 4
        rodata_section
        dd      %%name, %%family, stdcall_symbol(%1, 4), %%cycle_label, %%size_label
        dd      c_symbol(%1 %+ _code_size), c_symbol(%1 %+ _layout)
        data_section
%%name:
        %defstr %%name_text %1
        db      %%name_text, 0
%%family:
        %defstr %%family_text %2
        db      %%family_text, 0
%%cycle_label:
        db      %3, 0
%%size_label:
        db      %4, 0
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
