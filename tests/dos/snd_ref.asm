; Interpreted references of the sound interface's no-driver, reset, link and unlink routines and of the sound
; module's ptr_align_para, for the differential tester: x86 code at the routines' own addresses
; that costs, instruction by instruction, what their natives charge. One loadable file (not a DOS
; program): a table of blocks {segment relative to the load segment, length, file offset}, ended
; by FFFFh, each block loaded at offset 0 of its segment. The interface's signatures and slots are
; written over the padding afterwards (snd_code_init).
bits 16

%macro AT 1
    times (%1) - ($ - $$) db 0F4h
%endmacro

section hdr start=0 vstart=0
    dw 35F8h, s35f8_end, section.s35f8.start
    dw 371Eh, s371e_end, section.s371e.start
    dw 0FFFFh

section s35f8 follows=hdr vstart=0
    AT 0636h
    ; ptr_align_para (offset, segment): the next paragraph boundary.
    push bp
    mov bp, sp
    mov ax, [bp+6]
    and ax, 0FFF0h
    mov dx, [bp+8]
    inc dx
    pop bp
    retf
s35f8_end:

section s371e follows=s35f8 vstart=0
    AT 00C4h
    ; the no-driver routine: DX:AX = -1
    mov ax, 0FFFFh
    cwd
    retf
    ; reset: the linked byte cleared, every slot back to 38CE:00C4 (near; AX = 38CEh, DX = 00C4h)
    jmp reset

    AT 00E5h
    jmp link

    AT 0164h
unlink:
    ; unlink: the linked byte cleared, the driver's shutdown (slot 1), the slots reset; DX:AX as
    ; the shutdown left them
    push ds
    push si
    push di
    mov byte [cs:0062h], 0
    push cs
    call 0088h
    push ax
    push dx
    call 00C9h
    pop dx
    pop ax
    pop di
    pop si
    pop ds
    retf
    ; the bodies of reset and link, which do not fit between the entries
    AT 0200h
reset:
    mov byte [cs:0062h], 0
    push bx
    mov bx, 0083h
    mov ax, 38CEh
    mov dx, 00C4h
.slot:
    mov [cs:bx+1], dx
    mov [cs:bx+3], ax
    add bx, 5
    cmp bx, 00C4h
    jb .slot
    pop bx
    ret

link:
    ; link (module offset, segment, init words 1..4): -2 for a module that is not a driver, init's
    ; negative value (unlinked again), or init's value
    push bp
    mov bp, sp
    push ds
    push si
    push di
    push bx
    push cx
    cmp byte [cs:0062h], 0
    je .fresh
    push cs
    call 0164h
.fresh:
    mov ax, [bp+6]
    test al, 0Fh
    jnz .bad
    mov dx, [bp+8]
    or dx, dx
    jz .bad
    mov cl, 4
    shr ax, cl
    add dx, ax
    jc .bad
    mov [cs:0060h], dx
    mov ds, dx
    xor si, si
    mov di, 0063h
    mov cx, 16
.cmp:
    mov ax, [si]
    cmp ax, [cs:di]
    jne .bad
    inc si
    inc si
    inc di
    inc di
    loop .cmp
    mov si, 0020h
    mov bx, 0083h
    mov cx, 13
.slot:
    mov ax, [si]
    mov [cs:bx+1], ax
    mov [cs:bx+3], ds
    inc si
    inc si
    add bx, 5
    loop .slot
    mov ds, [bp-2]
    push word [bp+16]
    push word [bp+14]
    push word [bp+12]
    push word [bp+10]
    sub sp, 4
    push cs
    call 0083h                  ; slot 0 jumps to init, which finds its first word 8 bytes up
    add sp, 12
    inc byte [cs:0062h]
    or ax, ax
    jns .done
    push ax
    call 00C9h
    pop ax
    jmp .done
.bad:
    call 00C9h
    mov ax, 0FFFEh
.done:
    pop cx
    pop bx
    pop di
    pop si
    pop ds
    pop bp
    retf
s371e_end:
