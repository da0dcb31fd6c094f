; Keys from a script through INT 16h: waits for four keys with AH=00h after a look with AH=01h,
; and checks each word (the script presses "a", "enter", "F1" and kcode 4D00).
%include "mz.inc"
%include "dos/lib.inc"
start:
    push cs
    pop ds
    mov si, expect
    mov bl, 1                   ; the failed check names the key: 1..4 on the look, 11..14 on the read
.next:
.wait:
    sti
    hlt
    mov ah, 01h                 ; a key waits: ZF clear and the word in AX, still in the ring
    int 16h
    jz .wait
    cmp ax, [si]
    jne .bad_look
    xor ah, ah
    int 16h
    cmp ax, [si]
    jne .bad_read
    add si, 2
    inc bl
    cmp bl, 5
    jb .next
    mov ah, 01h                 ; the ring is empty again
    int 16h
    CHECK z, 20
    PRINT okmsg
    EXIT_OK
.bad_look:
    mov al, bl
    jmp fail
.bad_read:
    mov al, bl
    add al, 10
    jmp fail
    FAIL_PATH
expect  dw 1E61h, 1C0Dh, 3B00h, 4D00h
okmsg   db 'keys read ok', 13, 10, '$'
MZ_END
