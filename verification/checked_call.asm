%include "platform/abi.inc"

; checked_call(call) -> eax, cdecl
; Calls call->routine, a one-argument stdcall routine, with call->text as its
; argument, the way a strict caller would: ebx, esi, edi and ebp hold the
; fresh values of call->registers, the four words of call->canaries lie right
; above the argument, the direction flag is clear and the x87 control word is
; test_control_word. Afterwards it checks what the routine must keep and
; returns the mask of the checks that failed (check_* below); the routine's
; eax goes to call->result, how far esp moved over the call to
; call->esp_change (4 when the routine removed its argument and nothing else).
; With call->stack nonzero the canaries and the argument are pushed below
; that address, on a stack of the caller's making, and esp comes back after.
; With call->trace nonzero the routine runs with the trap flag set: one
; single-step trap per instruction, the first for the call itself; the trap
; handler clears the flag when control reaches checked_call_traced_return.
; Reads and writes: *call, its own stack frame, static scratch.
; Preserves: ebx, esi, edi, ebp and the caller's x87 control word; leaves the
; x87 stack empty and the direction flag clear. Not reentrant.

        c_global checked_call
        c_global checked_call_traced_return
        c_global abandon_checked_call
        c_global checked_call_stopped

struc CheckedCall
.routine:       resd 1
.text:          resd 1
.registers:     resd 4              ; ebx, esi, edi, ebp
.canaries:      resd 4
.trace:         resd 1
.result:        resd 1
.esp_change:    resd 1
.stack:         resd 1              ; 0: the caller's own
endstruc

check_ebx               equ 1 << 0
check_esi               equ 1 << 1
check_edi               equ 1 << 2
check_ebp               equ 1 << 3
check_esp               equ 1 << 4
check_canaries          equ 1 << 5
check_direction_flag    equ 1 << 6
check_x87_stack         equ 1 << 7
check_x87_control       equ 1 << 8

trap_flag               equ 100h
direction_flag          equ 400h
empty_tag_word          equ 0FFFFh
; Rounding toward zero, 53-bit precision, all exceptions masked: neither
; system's default nor what fninit leaves, so resetting the unit shows.
test_control_word       equ 0E7Fh

        rodata_section
test_control:
        dw      test_control_word

        section .bss
        alignb  4
the_call:               resd 1
caller_esp:             resd 1
call_esp:               resd 1      ; esp right before the call: at the argument
returned_esp:           resd 1
caller_control_word:    resd 1
control_word:           resd 1
x87_environment:        resb 28

        code_section

checked_call:
        push    ebp
        push    ebx
        push    esi
        push    edi
        mov     eax, [esp+20]
        mov     [the_call], eax
        mov     [caller_esp], esp
        fnstcw  [caller_control_word]
        fldcw   [test_control]
        mov     ecx, [eax+CheckedCall.stack]
        test    ecx, ecx
        jz      .stack_chosen
        mov     esp, ecx
.stack_chosen:
        push    dword [eax+CheckedCall.canaries+12]
        push    dword [eax+CheckedCall.canaries+8]
        push    dword [eax+CheckedCall.canaries+4]
        push    dword [eax+CheckedCall.canaries]
        push    dword [eax+CheckedCall.text]
        mov     [call_esp], esp
        mov     ebx, [eax+CheckedCall.registers]
        mov     esi, [eax+CheckedCall.registers+4]
        mov     edi, [eax+CheckedCall.registers+8]
        mov     ebp, [eax+CheckedCall.registers+12]
        mov     ecx, [eax+CheckedCall.trace]
        mov     eax, [eax+CheckedCall.routine]
        cld
        test    ecx, ecx
        jnz     .traced
        call    eax
        jmp     checked_call_traced_return
.traced:
        pushfd
        or      dword [esp], trap_flag
        popfd                           ; the first trap follows the call
        call    eax
checked_call_traced_return:
        mov     [returned_esp], esp
        mov     esp, [call_esp]         ; whatever the routine left in esp
        pushfd
        pop     ecx
        cld
        mov     edx, [the_call]
        mov     [edx+CheckedCall.result], eax
        xor     eax, eax

        cmp     ebx, [edx+CheckedCall.registers]
        je      .ebx_kept
        or      eax, check_ebx
.ebx_kept:
        cmp     esi, [edx+CheckedCall.registers+4]
        je      .esi_kept
        or      eax, check_esi
.esi_kept:
        cmp     edi, [edx+CheckedCall.registers+8]
        je      .edi_kept
        or      eax, check_edi
.edi_kept:
        cmp     ebp, [edx+CheckedCall.registers+12]
        je      .ebp_kept
        or      eax, check_ebp
.ebp_kept:
        test    ecx, direction_flag
        jz      .direction_clear
        or      eax, check_direction_flag
.direction_clear:
        mov     ebx, [returned_esp]
        sub     ebx, [call_esp]
        mov     [edx+CheckedCall.esp_change], ebx
        cmp     ebx, 4
        je      .esp_right
        or      eax, check_esp
.esp_right:
        mov     ecx, 4                  ; canary k lies at [esp+4*k+4]
.next_canary:
        mov     ebx, [esp+ecx*4]
        cmp     ebx, [edx+CheckedCall.canaries+ecx*4-4]
        jne     .canary_hit
        dec     ecx
        jnz     .next_canary
        jmp     .canaries_kept
.canary_hit:
        or      eax, check_canaries
.canaries_kept:
        fnstcw  [control_word]
        cmp     word [control_word], test_control_word
        je      .control_kept
        or      eax, check_x87_control
.control_kept:
        fnstenv [x87_environment]
        cmp     word [x87_environment+8], empty_tag_word
        je      .stack_empty
        or      eax, check_x87_stack
.stack_empty:
        fninit
        fldcw   [caller_control_word]
        mov     esp, [caller_esp]
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret

; abandon_checked_call()
; After a fault inside the routine has ended a checked call: gives the caller
; back its direction flag and x87 state. Its registers and esp come back
; through the fault handler's jump.
abandon_checked_call:
        cld
        fninit
        fldcw   [caller_control_word]
        ret

; checked_call_stopped: where a thread that watches the time limit sends a
; call that ran past it, so that the fault handler leaves the call as after
; any other fault.
checked_call_stopped:
        ud2
