; A mode-13h drawing program driven by scripted input. It keeps its own cursor the way the game
; does (a large driver range, read, re-centre, eight driver units per count), draws a 3 x 3 block
; in colour 15 where the left button is down and in colour 12 under the right one, and fills the
; top ten rows with colour (key & 7) + 1 for each key; "q" ends it. Its state (cursor, keys seen)
; lies at the start of the game's data segment 3B84h (DS), which the state hash covers.
%include "mz.inc"
CURX    equ 0
CURY    equ 2
KEYS    equ 4
CENTRE  equ 16000
start:
    push cs
    pop ds
    mov ax, 0013h
    int 10h
    mov ax, 1012h               ; DAC 1..15: a small colour table
    push cs
    pop es
    mov bx, 1
    mov cx, 15
    mov dx, pal
    int 10h
    xor ax, ax
    int 33h
    mov ax, 7
    xor cx, cx
    mov dx, 7FFFh
    int 33h
    mov ax, 8
    xor cx, cx
    mov dx, 7FFFh
    int 33h
    call recentre
    mov ax, 3B84h
    mov ds, ax
    mov word [CURX], 160
    mov word [CURY], 100
    mov word [KEYS], 0
.loop:
    sti
    hlt
    mov ah, 01h
    int 16h
    jz .mouse
    xor ah, ah
    int 16h
    cmp al, 'q'
    je .quit
    inc word [KEYS]
    and al, 7
    inc al
    mov bx, 0A000h
    mov es, bx
    xor di, di
    mov cx, 3200
    cld
    rep stosb
.mouse:
    mov ax, 3
    int 33h
    push bx
    sub cx, CENTRE
    sar cx, 1
    sar cx, 1
    sar cx, 1
    sub dx, CENTRE
    sar dx, 1
    sar dx, 1
    sar dx, 1
    add cx, [CURX]
    add dx, [CURY]
    call clamp
    mov [CURX], cx
    mov [CURY], dx
    call recentre
    pop bx
    test bx, 3
    jz .loop
    mov al, 15
    test bx, 1
    jnz .draw
    mov al, 12
.draw:
    call block
    jmp .loop
.quit:
    mov ax, 4C00h
    int 21h

; CX, DX into 0..316, 10..196 (the block stays on the screen and below the key band).
clamp:
    cmp cx, 0
    jge .x1
    xor cx, cx
.x1:
    cmp cx, 316
    jle .y0
    mov cx, 316
.y0:
    cmp dx, 10
    jge .y1
    mov dx, 10
.y1:
    cmp dx, 196
    jle .done
    mov dx, 196
.done:
    ret

recentre:
    mov ax, 4
    mov cx, CENTRE
    mov dx, CENTRE
    int 33h
    ret

; A 3 x 3 block of colour AL at the cursor.
block:
    mov bx, 0A000h
    mov es, bx
    push ax
    mov ax, [CURY]
    mov dx, 320
    mul dx
    add ax, [CURX]
    mov di, ax
    pop ax
    mov cx, 3
.row:
    mov [es:di], al
    mov [es:di+1], al
    mov [es:di+2], al
    add di, 320
    loop .row
    ret

pal: db 63,0,0, 0,63,0, 0,0,63, 63,63,0, 63,0,63, 0,63,63, 63,32,0, 32,32,32
     db 40,0,0, 0,40,0, 0,0,40, 63,20,20, 20,63,20, 20,20,63, 63,63,63
MZ_END
