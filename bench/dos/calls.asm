; The side-by-side workload with calls: a loop of short ALU rounds that call near and far
; subroutines (direct and through memory, in the same and in another code segment) and return
; (RET, RET n, RETF), OUTER times over, then exit. A long and a short build give the net speed.
%include "mz.inc"
%ifndef OUTER
%define OUTER 100
%endif
start:
    mov ax, cs
    mov [cs:far_same+3], ax     ; the direct far call's segment: this one (no relocations here)
    mov [cs:farptr_same+2], ax
    add ax, (far_other - mz_image_begin) / 16 ; the other segment's routine at offset 0 of its own segment
    mov [cs:farptr_other+2], ax
    add ax, 1000h               ; data 64 KB above the image (the header asks for that room)
    mov ds, ax
    mov word [cs:count], OUTER
again:
    mov si, 100h
    mov cx, 2000
outer:
    mov ax, bx
    add ax, 1234h
    call near1
    xor dx, ax
far_same:
    call 0:far1                 ; 9A, its segment set above
    adc bx, dx
    call far [cs:farptr_other]  ; FF /3 into the other segment
    and ax, 0FF0h
    call [cs:nearptr]           ; FF /2
    push ax
    call near_arg               ; returns with RET 2
    call far [cs:farptr_same]
    loop outer
    dec word [cs:count]
    jnz again
    mov ax, 4C00h
    int 21h
near1:
    inc si
    add ax, si
    ret
near2:
    imul ax, ax, 3
    ret
near_arg:
    push bp
    mov bp, sp
    add dx, [bp+4]
    pop bp
    ret 2
far1:
    push bp
    mov bp, sp
    xor ax, [bp+2]
    pop bp
    retf
far2:
    mov [si], ax
    sub dx, [si]
    retf
nearptr: dw near2
farptr_same: dw far2, 0
farptr_other: dw 0, 0
count: dw 0
align 16
far_other:                      ; runs as (CS + far_other / 16):0000
    shl ax, 1
    sub dx, ax
    retf
MZ_END
