; INT 33h: reset, position, ranges (also reversed), motion counters, version.
%include "mz.inc"
%include "dos/lib.inc"
start:
    push cs
    pop ds
    xor ax, ax
    int 33h
    cmp ax, 0FFFFh
    CHECK e, 1
    cmp bx, 2
    CHECK e, 2
    mov ax, 3
    int 33h
    cmp cx, 320
    CHECK e, 3
    cmp dx, 100
    CHECK e, 4
    cmp bx, 0
    CHECK e, 5
    mov ax, 4                   ; clamped into 0..639, 0..199
    mov cx, 1000
    mov dx, -5
    int 33h
    mov ax, 3
    int 33h
    cmp cx, 639
    CHECK e, 6
    cmp dx, 0
    CHECK e, 7
    mov ax, 7                   ; a reversed range is stored swapped, x clamps to 300
    mov cx, 300
    mov dx, 100
    int 33h
    mov ax, 3
    int 33h
    cmp cx, 300
    CHECK e, 8
    mov ax, 0Bh
    mov cx, 7
    mov dx, 7
    int 33h
    or cx, dx
    CHECK z, 9
    mov ax, 24h
    int 33h
    cmp bx, 0626h
    CHECK e, 10
    mov ax, 5                   ; no presses yet
    xor bx, bx
    int 33h
    cmp bx, 0
    CHECK e, 11
    PRINT okmsg
    EXIT_OK
    FAIL_PATH
okmsg db 'mouse ok', 13, 10, '$'
MZ_END
