; INT 10h: mode 13h with its grey ramp, palette calls, screen memory; planar mode 0Dh with the
; map mask, read map select and write mode 1 (latch copy).
%include "mz.inc"
%include "dos/lib.inc"
start:
    push cs
    pop ds
    mov ax, 0013h
    int 10h
    mov ah, 0Fh
    int 10h
    cmp al, 13h
    CHECK e, 1
    cmp ah, 40
    CHECK e, 2

    mov ax, 1015h               ; DAC 17 of the grey ramp: 4 in all three
    mov bx, 17
    int 10h
    cmp dh, 4
    CHECK e, 3
    cmp cx, 0404h
    CHECK e, 4

    mov ax, 1010h               ; DAC 5 = (63, 32, 1), read back through the ports
    mov bx, 5
    mov dh, 63
    mov ch, 32
    mov cl, 1
    int 10h
    mov dx, 3C7h
    mov al, 5
    out dx, al
    mov dx, 3C9h
    in al, dx
    cmp al, 63
    CHECK e, 5
    in al, dx
    cmp al, 32
    CHECK e, 6
    in al, dx
    cmp al, 1
    CHECK e, 7

    push cs                     ; DAC 10..11 from a block, read back as a block
    pop es
    mov ax, 1012h
    mov bx, 10
    mov cx, 2
    mov dx, pal
    int 10h
    mov ax, 1017h
    mov bx, 10
    mov cx, 2
    mov dx, palback
    int 10h
    mov si, pal
    mov di, palback
    mov cx, 6
    cld
    repe cmpsb
    CHECK e, 8

    mov ax, 0A000h              ; mode 13h screen memory is plain memory
    mov es, ax
    mov byte [es:1234], 77
    cmp byte [es:1234], 77
    CHECK e, 9

    mov ax, 000Dh               ; planar mode
    int 10h
    mov ax, 0A000h
    mov es, ax
    mov byte [es:0], 0FFh       ; all four planes
    mov dx, 3CEh                ; read map select 2
    mov ax, 0204h
    out dx, ax
    mov al, [es:0]
    cmp al, 0FFh
    CHECK e, 10

    mov dx, 3C4h                ; map mask 1: only plane 0 takes a write
    mov ax, 0102h
    out dx, ax
    mov byte [es:1], 0AAh
    mov dx, 3CEh
    mov ax, 0004h               ; plane 0 holds it
    out dx, ax
    cmp byte [es:1], 0AAh
    CHECK e, 11
    mov ax, 0104h               ; plane 1 does not
    out dx, ax
    cmp byte [es:1], 0
    CHECK e, 12

    mov dx, 3C4h                ; all planes again; write mode 1 copies the latches
    mov ax, 0F02h
    out dx, ax
    mov dx, 3CEh
    mov ax, 0105h
    out dx, ax
    mov al, [es:0]              ; latches = FF FF FF FF
    mov byte [es:2], 0
    mov ax, 0005h
    out dx, ax
    mov ax, 0304h               ; plane 3 of the copy
    out dx, ax
    cmp byte [es:2], 0FFh
    CHECK e, 13

    mov ax, 0003h
    int 10h
    mov ah, 0Fh
    int 10h
    cmp ax, 5003h
    CHECK e, 14

    PRINT okmsg
    EXIT_OK
    FAIL_PATH

pal     db 1, 2, 3, 61, 62, 63
palback times 6 db 0
okmsg   db 'video ok', 13, 10, '$'
MZ_END
