; A divide error reaches the program's INT 0 handler, which returns behind the division.
%include "mz.inc"
%include "dos/lib.inc"
start:
    push cs
    pop ds
    mov ax, 2500h
    mov dx, handler
    int 21h
    mov ax, 5
    xor cl, cl
    div cl
    cmp word [hits], 1
    CHECK e, 1
    PRINT okmsg
    EXIT_OK
    FAIL_PATH
handler:
    inc word [cs:hits]
    iret
hits  dw 0
okmsg db 'div0 ok', 13, 10, '$'
MZ_END
