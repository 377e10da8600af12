%include "platform/abi.inc"

; run_on_stack(routine, context, stack_top), cdecl: calls routine(context),
; a cdecl routine of one argument, on the stack that ends at stack_top (a
; multiple of 16): its argument and frames lie below that address. Back on
; the caller's stack afterwards. Preserves: ebx, esi, edi, ebp.

        c_global run_on_stack

        code_section
run_on_stack:
        push    ebp
        mov     ebp, esp
        mov     eax, [ebp+8]            ; routine
        mov     ecx, [ebp+12]           ; context
        mov     esp, [ebp+16]           ; stack_top
        sub     esp, 12                 ; 16-byte aligned at the call, as the ABI wants
        push    ecx
        call    eax
        mov     esp, ebp
        pop     ebp
        ret
