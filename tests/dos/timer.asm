; INT 8 hooked by the program: its handler counts the timer interrupts and chains to the BIOS,
; whose tick count INT 1Ah reads and which raises the program's INT 1Ch; the midnight roll-over.
%include "mz.inc"
%include "dos/lib.inc"
start:
    push cs
    pop ds
    mov ax, 3508h
    int 21h
    mov [old8], bx
    mov [old8 + 2], es
    cmp word [old8 + 2], 0F000h
    CHECK e, 1
    mov ax, 2508h
    mov dx, handler
    int 21h
    mov ax, 251Ch
    mov dx, user_tick
    int 21h

    mov ah, 00h
    int 1Ah
    mov [t0], dx
    sti
.wait:
    cmp word [count], 5
    jb .wait
    cli
    mov ah, 00h
    int 1Ah
    sub dx, [t0]
    cmp dx, 5                   ; every counted interrupt reached the BIOS tick
    CHECK e, 2
    cmp word [count1c], 5       ; and the BIOS raised INT 1Ch for each
    CHECK e, 6

    mov ah, 01h                 ; one tick before midnight
    mov cx, 0018h
    mov dx, 00AFh
    int 1Ah
    mov word [count], 0
    sti
.wait2:
    cmp word [count], 1
    jb .wait2
    cli
    mov ah, 00h
    int 1Ah
    cmp al, 1
    CHECK e, 3
    or cx, dx
    CHECK z, 4
    mov ah, 00h                 ; the flag is cleared by the read
    int 1Ah
    cmp al, 0
    CHECK e, 5

    push ds
    lds dx, [old8]
    mov ax, 2508h
    int 21h
    pop ds
    PRINT okmsg
    EXIT_OK
    FAIL_PATH

handler:
    inc word [cs:count]
    jmp far [cs:old8]

user_tick:
    inc word [cs:count1c]
    iret

old8  dd 0
count dw 0
count1c dw 0
t0    dw 0
okmsg db 'timer ok', 13, 10, '$'
MZ_END
