; INT 16h without keys waiting, the shift flags, and DOS's key check.
%include "mz.inc"
%include "dos/lib.inc"
start:
    push cs
    pop ds
    mov ax, 1234h               ; status with an empty ring: ZF set, AX unchanged
    mov ah, 01h
    int 16h
    CHECK z, 1
    cmp ax, 0134h
    CHECK e, 2
    mov ax, 40h                 ; shift flags come from 0040:0017
    mov es, ax
    mov byte [es:17h], 55h
    mov ah, 02h
    int 16h
    cmp al, 55h
    CHECK e, 3
    mov ah, 0Bh
    int 21h
    cmp al, 0
    CHECK e, 4
    PRINT okmsg
    EXIT_OK
    FAIL_PATH
okmsg db 'keys ok', 13, 10, '$'
MZ_END
