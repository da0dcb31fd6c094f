; The test game's detection module (resource 99): the interface's detect jumps to byte 24h with
; BP, DS, SI and DI pushed; the module pops them and returns the far pointer of its device table.
; Entries of 80 bytes: word 0 an id (bit 15 ends the table), word 2 the device type, a name, and
; at 72 and 76 the two dwords the driver's init gets (port, timer rate).
; Built with -DNO_FM: no entry of type 1.
bits 16
org 0

sig:    db "MERIDOSK", "-PSMDETECT", 0Dh, 0Ah, "$", 1Ah, 00h
        db 0BAh, 00h, 01h, 0B4h, 09h, 0CDh, 21h, 0B8h, 0FFh, 4Ch, 0CDh, 21h, 90h
        times 24h - ($ - $$) db 0
detect: mov ax, table
        mov dx, cs
        pop di
        pop si
        pop ds
        pop bp
        retf

%macro DEVICE 3                         ; id, type, name
        dw %1, %2
        db %3
        times 72 - ($ - .e%1) db 0
        dd 388h, 50
%endmacro

        align 2
table:
.e1:    DEVICE 1, 0, "KIT SPEAKER"
%ifndef NO_FM
.e2:    DEVICE 2, 1, "KIT FM CARD"
%endif
        dw 8000h
        times 78 db 0
