; Smallest DOS program of the kit: prints a line and exits with status 7.
%include "mz.inc"
start:
    push cs
    pop ds
    mov dx, msg
    mov ah, 9
    int 21h
    mov ax, 4C07h
    int 21h
msg: db 'hello from the kit', 13, 10, '$'
MZ_END
