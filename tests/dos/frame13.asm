; A mode-13h frame for the window tests: four quadrants in DAC colours 1 to 4 (red, green, blue,
; white), then waits for ever with interrupts on, so frames keep coming.
%include "mz.inc"
start:
    push cs
    pop ds
    mov ax, 0013h
    int 10h
    mov ax, 1012h               ; DAC 1..4 from the table
    push cs
    pop es
    mov bx, 1
    mov cx, 4
    mov dx, pal
    int 10h
    mov ax, 0A000h
    mov es, ax
    xor di, di
    mov dx, 0                   ; row
.row:
    mov al, 1
    cmp dx, 100
    jb .top
    mov al, 3
.top:
    mov cx, 160
    cld
    rep stosb
    inc al
    mov cx, 160
    rep stosb
    inc dx
    cmp dx, 200
    jb .row
.wait:
    sti
    hlt
    jmp .wait
pal: db 63, 0, 0,  0, 63, 0,  0, 0, 63,  63, 63, 63
MZ_END
