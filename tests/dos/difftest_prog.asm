; A program for the differential tester: it calls interpreted versions of four translated
; routines at their own addresses. Division and block copy are faithful; the 32-bit shift here
; loses the bits carried into DX (the translated routine does not, so the tester reports a
; difference); the bit-by-bit shift returns a local it never wrote (a difference the tester
; must not count). Exit code 0 when the faithful ones gave their results, after a wait long
; enough for a frame (a script's commands run there).
%include "mz.inc"
%include "dos/xlat_ref.inc"
%include "dos/lib.inc"

    XREF_DIV

    AT 04CEh
    push bp
    mov bp, sp
    sub sp, 2
    mov ax, [bp-2]
    mov dx, ax
    mov sp, bp
    pop bp
    retf

    AT 050Ah
    shl ax, cl
    shl dx, cl
    retf

    XREF_0529

    AT 0600h
start:
    push cs
    pop ds
    push cs
    pop es
    ; 7 / -2 and -7 / 2, signed: -3
    push word 0FFFFh
    push word 0FFFEh
    push word 0
    push word 7
    call LOADSEG:042Bh
    cmp ax, 0FFFDh
    CHECK e, 1
    cmp dx, 0FFFFh
    CHECK e, 2
    push word 0
    push word 2
    push word 0FFFFh
    push word 0FFF9h
    call LOADSEG:042Bh
    cmp ax, 0FFFDh
    CHECK e, 3
    ; unsigned: FFFFFFFFh / 10h, and a divisor above 16 bits
    push word 0
    push word 10h
    push word 0FFFFh
    push word 0FFFFh
    call LOADSEG:042Fh
    cmp dx, 0FFFh
    CHECK e, 4
    push word 1
    push word 1
    push word 1234h
    push word 5678h
    call LOADSEG:042Fh
    cmp ax, 1234h
    CHECK e, 5
    ; five bytes of the message to the buffer
    mov cx, 5
    push ds
    push word buffer
    push ds
    push word message
    call LOADSEG:0529h
    mov al, [buffer+4]
    cmp al, 'o'
    CHECK e, 6
    ; the two shifts
    mov ax, 8001h
    xor dx, dx
    mov cx, 4
    call LOADSEG:050Ah
    mov ax, 8001h
    mov cx, 4
    call LOADSEG:04CEh
    ; time for a frame, where a script's commands run
    mov bx, 3
frame_wait:
    mov cx, 0FFFFh
    loop $
    dec bx
    jnz frame_wait
    EXIT_OK
FAIL_PATH

message: db 'hello'
buffer: times 8 db 0
MZ_END
