; A caller of the music driver's interface as the game's code calls it, for the interface tests.
; Entered by a far call at these offsets:
;   00h  detect: the module's far pointer in CX:BX; known BP, SI, DI, DS around the call
;   40h  set ticks through slot 3: the block's far pointer in CX:BX
;   60h  status through slot 10
bits 16
org 0

detect_call:
        push ds
        push bp
        mov bp, 1111h
        mov si, 2222h
        mov di, 3333h
        mov ax, 4444h
        mov ds, ax
        push cx
        push bx
        call 38CEh:0024h
        add sp, 4
        mov [cs:seen_bp], bp
        mov [cs:seen_si], si
        mov [cs:seen_di], di
        mov [cs:seen_ds], ds
        pop bp
        pop ds
        retf
        times 38h - ($ - $$) db 0
seen_bp: dw 0
seen_si: dw 0
seen_di: dw 0
seen_ds: dw 0

        times 40h - ($ - $$) db 0
ticks_call:
        push cx
        push bx
        call 38CEh:0092h
        add sp, 4
        retf

        times 60h - ($ - $$) db 0
status_call:
        call 38CEh:00B5h
        retf
