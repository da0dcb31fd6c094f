; The side-by-side workload: the interpreter benchmark's loop of ALU, memory, string and call/return
; code, OUTER times over, then exit. A long and a short build of it give the net speed.
%include "mz.inc"
%ifndef OUTER
%define OUTER 100
%endif
start:
    cld
    mov ax, cs
    add ax, 1000h               ; data 64 KB above the image (the header asks for that room)
    mov ds, ax
    mov es, ax
    mov word [cs:count], OUTER
again:
    mov si, 100h
    mov di, 200h
    mov bp, 300h
    mov cx, 2000
outer:
    mov ax, bx
    add ax, 1234h
    xor dx, ax
    shl dx, 1
    adc bx, dx
    and ax, 0FF0h
    cmp ax, bx
    jb .skip
    sub bx, 3
.skip:
    mov [si], ax
    add ax, [si+2]
    inc word [di+4]
    mov [bp+di+8], dx           ; SS:0508h, past the code
    call sub1
    push cx
    push si
    push di
    mov cx, 8
    rep movsw
    mov cx, 4
    mov al, 5Ah
    rep stosb
    mov si, 40h
    lodsw
    pop di
    pop si
    pop cx
    loop outer
    dec word [cs:count]
    jnz again
    mov ax, 4C00h
    int 21h
sub1:
    push bp
    mov bp, sp
    mov ax, [bp+2]
    imul ax, ax, 3
    pop bp
    ret
count: dw 0
MZ_END
