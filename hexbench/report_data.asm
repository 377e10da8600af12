%include "platform/abi.inc"

; The report's fixed texts, the input of every contestant call and the
; measurement state, in one initialised data area.

        c_global test_input
        c_global title_line_1
        c_global title_line_2
        c_global line_end
        c_global blank_line_end
        c_global single_space
        c_global codesizes_heading
        c_global size_separator
        c_global closing_text
        c_global sse_count_opening
        c_global sse_count_closing
        c_global cycle_total
        c_global loop_count
        c_global loop_counter

        data_section

; v_htodw reads up to three bytes past the terminator: the title follows
; directly, so they are readable.
test_input:
        db      "ABCDEF01", 0
title_line_1:
        db      "Test with case-insensitive variant of Varno's hex2dword algo", 0
line_end:
        db      `\r\n`, 0
title_line_2:
        db      "with using simple string in .data section (not in the end of the buffer).", 0
blank_line_end:
        db      `\r\n\r\n`, 0
sse_count_opening:
        db      " (SSE", 0
sse_count_closing:
        db      `)\r\n`, 0
single_space:
        db      " ", 0
codesizes_heading:
        db      "Codesizes:", 0
size_separator:
        db      `\t`, 0
closing_text:
        db      "--- ok ---", 0
        db      0, 0, 0                 ; text_length reads whole words past the last terminator

        align   8, db 0
cycle_total:
        dq      0
loop_count:
        dd      0
loop_counter:
        dd      0
