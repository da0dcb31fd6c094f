; Small loops of one class of instruction each, for the per-class cost table of side_by_side.sh:
; a body of sixteen instructions of the class and a LOOP, 1000 times, OUTER times over, then exit.
; CLASS picks the body (assemble with -DCLASS=n):
;   1 dispatch floor (NOP)          2 MOV reg,reg
;   3 memory operands (MOV, ADD, INC, CMP on words and bytes through base, index and displacement)
;   4 lone LODSB and STOSB          5 word MUL and DIV              6 near CALL and RET
%include "mz.inc"
%ifndef OUTER
%define OUTER 100
%endif
%ifndef CLASS
%define CLASS 1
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
    mov bp, 13
    mov cx, 1000
round:
%if CLASS == 1
    times 16 nop
%elif CLASS == 2
%rep 4
    mov ax, bx
    mov dx, si
    mov si, di
    mov di, dx
%endrep
%elif CLASS == 3
%rep 2
    mov ax, [bx]
    add ax, [bx+si+2]
    mov [di+6], ax
    inc word [bx+4]
    add [si], ax
    mov dl, [bx+si]
    add [di+1], dl
    cmp word [bx+8], 7
%endrep
%elif CLASS == 4
%rep 8
    lodsb
    stosb
%endrep
%elif CLASS == 5
    mov ax, cx
%rep 8
    mul bp
    div bp
%endrep
%else
%rep 8
    call sub1
%endrep
%endif
    loop round
    dec word [cs:count]
    jnz again
    mov ax, 4C00h
    int 21h
sub1:
    ret
count: dw 0
MZ_END
