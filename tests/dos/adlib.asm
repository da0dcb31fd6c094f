; AdLib: the timer detection every driver does, then a short tone.
%include "mz.inc"
%include "dos/lib.inc"
start:
    push cs
    pop ds
    mov bx, 0460h               ; reset both timers, clear the flags
    call opl
    mov bx, 0480h
    call opl
    mov dx, 388h
    in al, dx
    and al, 0E0h
    CHECK z, 1
    mov bx, 02FFh               ; timer 1 preset FFh: 80 microseconds
    call opl
    mov bx, 0421h
    call opl
    mov cx, 1000
    mov dx, 388h
.delay:
    in al, dx
    loop .delay
    in al, dx
    and al, 0E0h
    cmp al, 0C0h
    CHECK e, 2
    mov bx, 0460h
    call opl
    mov bx, 0480h
    call opl
    mov dx, 388h
    in al, dx
    cmp al, 06h
    CHECK e, 3

    mov si, tone                ; one voice, about 440 Hz
.next:
    lodsw
    cmp ax, 0FFFFh
    je .playing
    mov bx, ax
    call opl
    jmp .next
.playing:
    mov ah, 0                   ; hold it for six ticks
    int 1Ah
    mov [t0], dx
    sti
.hold:
    mov ah, 0
    int 1Ah
    sub dx, [t0]
    cmp dx, 6
    jb .hold
    mov bx, 0B011h              ; key off
    call opl
    PRINT okmsg
    EXIT_OK
    FAIL_PATH

; Register BH = BL, with the waits real cards need.
opl:
    push ax
    push cx
    push dx
    mov dx, 388h
    mov al, bh
    out dx, al
    mov cx, 6
.w1:
    in al, dx
    loop .w1
    inc dx
    mov al, bl
    out dx, al
    dec dx
    mov cx, 35
.w2:
    in al, dx
    loop .w2
    pop dx
    pop cx
    pop ax
    ret

; Register, value pairs (value in the low byte).
tone dw 2001h, 4010h, 60F0h, 8077h, 2301h, 4300h, 63F0h, 8377h, 0C000h, 0A098h, 0B031h, 0FFFFh
t0   dw 0
okmsg db 'adlib ok', 13, 10, '$'
MZ_END
