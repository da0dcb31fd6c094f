; A program for the differential tester whose native divides by zero: it calls the game's draw of
; a random number (0D5E:0229) with the range 0, which the native answers with the divide error
; (without the fix that makes it 1). The interpreted version here just returns 1, so the tester
; must record the native's failure and the program go on to its second call and its exit code 0.
; Like the game, the program has its own divide-error handler (it would end the program with 9).
%include "mz.inc"
%include "dos/lib.inc"

%define LOADSEG 01B0h

start:
    push cs
    pop ds
    mov ax, 2500h
    mov dx, div_handler
    int 21h
    push word 5                 ; salt
    push word 0                 ; range
    call (LOADSEG + 0D5Eh):0229h
    add sp, 4
    cmp ax, 1
    CHECK e, 1
    ; a second call: the routine failed once, so it is not tested again
    push word 6
    push word 0
    call (LOADSEG + 0D5Eh):0229h
    add sp, 4
    cmp ax, 1
    CHECK e, 2
    EXIT_OK
FAIL_PATH
div_handler:
    mov ax, 4C09h
    int 21h

    ; 0D5E:0229, relative to the load segment
    times 0D809h - ($ - $$) db 0F4h
    mov ax, 1
    retf
MZ_END
