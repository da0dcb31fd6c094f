; A divide error with no handler of the program's halts the engine.
%include "mz.inc"
start:
    mov ax, 5
    xor cl, cl
    div cl
    mov ax, 4C00h
    int 21h
MZ_END
