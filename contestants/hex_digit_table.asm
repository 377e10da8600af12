%include "platform/abi.inc"

; hex_digit_table: for each character code, its value as a hex digit, or
; 0FFh for every code that is not one (0 included). Valid entries have bits 4
; to 7 clear, so bit 4 or bit 7 serves as the stop mark. The table opens a
; page of its own: its address has a zero low byte, so writing a character
; into that byte addresses the character's entry.

        c_global hex_digit_table

        page_rodata_section .hextab

hex_digit_table:
        times '0' db 0FFh
        db      0, 1, 2, 3, 4, 5, 6, 7, 8, 9
        times 'A' - ('9' + 1) db 0FFh
        db      10, 11, 12, 13, 14, 15
        times 'a' - ('F' + 1) db 0FFh
        db      10, 11, 12, 13, 14, 15
        times 256 - ($ - hex_digit_table) db 0FFh
