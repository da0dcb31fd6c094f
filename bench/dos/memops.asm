; The side-by-side workload of memory operands: MOV, ADD, INC and CMP on words and bytes in memory
; through base, index and displacement forms, lone LODSB and STOSB, word MUL and DIV, and a near
; call a round; OUTER times over, then exit. A long and a short build of it give the net speed.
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
    mov bx, 100h
    mov si, 200h
    mov di, 300h
    mov cx, 2000
outer:
    mov ax, [bx]
    add ax, [bx+si+2]
    mov [di+6], ax
    inc word [bx+4]
    add [si], ax
    mov dl, [bx+si]
    add [di+1], dl
    cmp word [bx+8], 7
    jne .on
    inc byte [bx+9]
.on:
    mov [bx+10], cx
    lodsb
    stosb
    dec si
    dec di
    mov ax, cx
    mov bp, 13
    mul bp
    div bp
    call sub1
    loop outer
    dec word [cs:count]
    jnz again
    mov ax, 4C00h
    int 21h
sub1:
    mov ax, [bx+2]
    add [bx+12], ax
    ret
count: dw 0
MZ_END
