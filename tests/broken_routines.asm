%include "platform/abi.inc"

; Routines that each break exactly one promise of a contestant, for showing
; that the checked call catches every such fault. Each is Tehex2dw (right
; value, right reads) followed by its one defect, so a routine that gets
; through unreported points at a hole in the checks, not at a wrong result.
; All are one-argument stdcall routines taking the address of a text.

        stdcall_extern Tehex2dw, 4

        stdcall_global clobbers_ebx, 4
        stdcall_global clobbers_esi, 4
        stdcall_global clobbers_edi, 4
        stdcall_global clobbers_ebp, 4
        stdcall_global returns_with_ret_0, 4
        stdcall_global returns_with_ret_8, 4
        stdcall_global leaves_direction_flag_set, 4
        stdcall_global leaves_x87_value, 4
        stdcall_global changes_x87_control_word, 4
        stdcall_global writes_above_argument, 4
        stdcall_global writes_its_text, 4
        stdcall_global reads_one_byte_too_far, 4
        stdcall_global executes_illegal_instruction, 4
        stdcall_global returns_wrong_value, 4

        code_section

clobbers_ebx:
        push    dword [esp+4]
        call    Tehex2dw
        not     ebx
        ret     4

clobbers_esi:
        push    dword [esp+4]
        call    Tehex2dw
        not     esi
        ret     4

clobbers_edi:
        push    dword [esp+4]
        call    Tehex2dw
        not     edi
        ret     4

clobbers_ebp:
        push    dword [esp+4]
        call    Tehex2dw
        not     ebp
        ret     4

; Leaves its argument on the stack.
returns_with_ret_0:
        push    dword [esp+4]
        call    Tehex2dw
        ret

; Removes a word of its caller's as well.
returns_with_ret_8:
        push    dword [esp+4]
        call    Tehex2dw
        ret     8

leaves_direction_flag_set:
        push    dword [esp+4]
        call    Tehex2dw
        std
        ret     4

leaves_x87_value:
        push    dword [esp+4]
        call    Tehex2dw
        fldz
        ret     4

; Flips the rounding mode, whatever it was.
changes_x87_control_word:
        push    dword [esp+4]
        call    Tehex2dw
        sub     esp, 4
        fnstcw  [esp]
        xor     word [esp], 0C00h
        fldcw   [esp]
        add     esp, 4
        ret     4

; Changes the word right above its argument, which belongs to its caller.
writes_above_argument:
        push    dword [esp+4]
        call    Tehex2dw
        not     dword [esp+8]
        ret     4

; The text is its caller's, and the next routine timed reads it.
writes_its_text:
        push    dword [esp+4]
        call    Tehex2dw
        mov     ecx, [esp+4]
        not     byte [ecx]
        ret     4

; Reads the byte after the terminator, then converts.
reads_one_byte_too_far:
        mov     edx, [esp+4]
.scan:
        movzx   ecx, byte [edx]
        inc     edx
        test    ecx, ecx
        jnz     .scan
        movzx   ecx, byte [edx]
        push    dword [esp+4]
        call    Tehex2dw
        ret     4

executes_illegal_instruction:
        ud2

returns_wrong_value:
        push    dword [esp+4]
        call    Tehex2dw
        inc     eax
        ret     4
