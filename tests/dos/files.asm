; DOS files in the game folder: create, write, seek, read, truncate, close, find, open, delete.
%include "mz.inc"
%include "dos/lib.inc"
start:
    push cs
    pop ds
    push cs
    pop es
    mov dx, dta                 ; the search results go here
    mov ah, 1Ah
    int 21h

    mov dx, newname             ; c:\work\test.dat becomes TEST.DAT in the game folder
    xor cx, cx
    mov ah, 3Ch
    int 21h
    CHECK nc, 1
    mov [handle], ax
    cmp ax, 5                   ; the first file handle
    CHECK e, 2

    mov bx, [handle]
    mov cx, 10
    mov dx, data
    mov ah, 40h
    int 21h
    CHECK nc, 3
    cmp ax, 10
    CHECK e, 4

    mov ax, 4200h               ; seek to 2 from the start
    mov bx, [handle]
    xor cx, cx
    mov dx, 2
    int 21h
    CHECK nc, 5
    cmp ax, 2
    CHECK e, 6

    mov ah, 3Fh                 ; read 4 bytes back
    mov bx, [handle]
    mov cx, 4
    mov dx, rbuf
    int 21h
    CHECK nc, 7
    cmp ax, 4
    CHECK e, 8
    mov si, data + 2
    mov di, rbuf
    mov cx, 4
    cld
    repe cmpsb
    CHECK e, 9

    mov ax, 4201h               ; current position is 6; a write of 0 bytes truncates there
    mov bx, [handle]
    xor cx, cx
    xor dx, dx
    int 21h
    cmp ax, 6
    CHECK e, 10
    mov ah, 40h
    mov bx, [handle]
    xor cx, cx
    mov dx, data
    int 21h
    CHECK nc, 11
    mov ax, 4202h               ; the end is now at 6
    mov bx, [handle]
    xor cx, cx
    xor dx, dx
    int 21h
    cmp ax, 6
    CHECK e, 12

    mov ah, 3Eh
    mov bx, [handle]
    int 21h
    CHECK nc, 13
    mov ah, 3Eh                 ; a second close is a bad handle
    mov bx, [handle]
    int 21h
    CHECK c, 14
    cmp ax, 6
    CHECK e, 15

    mov dx, pattern             ; *.DAT finds TEST.DAT with its size
    mov ah, 4Eh
    int 21h
    CHECK nc, 16
    mov si, dta + 30
    mov di, foundname
    mov cx, 9
    repe cmpsb
    CHECK e, 17
    cmp word [dta + 26], 6
    CHECK e, 18
    cmp byte [dta + 21], 20h
    CHECK e, 19
    mov ah, 4Fh
    int 21h
    CHECK c, 20
    cmp ax, 18
    CHECK e, 21

    mov dx, rscpattern          ; both resource files, in name order
    mov ah, 4Eh
    int 21h
    CHECK nc, 22
    cmp byte [dta + 36], '1'
    CHECK e, 23
    mov ah, 4Fh
    int 21h
    CHECK nc, 24
    cmp byte [dta + 36], '2'
    CHECK e, 25

    mov dx, missing
    mov ax, 3D00h
    int 21h
    CHECK c, 26
    cmp ax, 2
    CHECK e, 27

    mov dx, rscname             ; any case, any directory
    mov ax, 3D00h
    int 21h
    CHECK nc, 28
    mov bx, ax
    mov ah, 3Fh
    mov cx, 6
    mov dx, rbuf
    int 21h
    cmp ax, 6
    CHECK e, 29
    mov ah, 3Eh
    int 21h

    mov dx, newname
    mov ah, 41h
    int 21h
    CHECK nc, 30
    mov dx, newname
    mov ax, 3D00h
    int 21h
    CHECK c, 31
    cmp ax, 2
    CHECK e, 32

    mov ah, 30h                 ; DOS 5
    int 21h
    cmp ax, 5
    CHECK e, 33
    mov ah, 2Ch                 ; the clock starts at noon
    int 21h
    cmp ch, 12
    CHECK e, 34

    PRINT okmsg
    EXIT_OK
    FAIL_PATH

newname    db 'c:\work\test.dat', 0
pattern    db '*.DAT', 0
foundname  db 'TEST.DAT', 0
rscpattern db 'C:\*.rsc', 0
rscname    db 'c:\games\Source1.rsc', 0
missing    db 'NOTHERE.TXT', 0
data       db 'ABCDEFGHIJ'
okmsg      db 'files ok', 13, 10, '$'
handle     dw 0
rbuf       times 16 db 0
dta        times 64 db 0
MZ_END
