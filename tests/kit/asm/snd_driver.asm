; The test game's music driver (resources 98 and 95): a module of our own behind the game's driver
; interface. Every function is entered by a far call with its argument words from [bp+6] on, except
; init, whose first word lies 8 bytes above its return address.
;
; Song form (unpacked): events of three bytes, delay in ticks before the event, OPL register,
; value; a delay of FFh ends the song (it starts again while repeat is on).
; Timer: INT 8 at 50 Hz; the BIOS's own handler is still called 18.2 times a second.
bits 16
org 0

PIT_DIVISOR equ 23864                   ; 1,193,182 / 50
OPL_PORT    equ 388h

sig:    db "MERIDOSK", "-PSM", 0Dh, 0Ah, 1Ah, "$", 90h
        db 0BAh, 00h, 01h, 0B4h, 09h, 0CDh, 21h, 0B8h, 0FFh, 4Ch, 0CDh, 21h, 90h, 0Dh, 00h
        times 20h - ($ - $$) db 0
funcs:  dw init, shutdown, name, set_ticks, get_ticks, output, load_song
        dw song, song_size, play, status, effect, repeat
; An init that always refuses: fixtures point slot 0 here (offset 3Ah).
refuse: mov ax, 0FFFFh
        cwd
        retf

; ---- state, at fixed offsets that tests read ----
        times 40h - ($ - $$) db 0
old8:       dd 0
hooked:     db 0
playing:    db 0
out_on:     db 0
rep_on:     db 0
ticks:      dd 0
tickblk:    dd 0
song_ptr:   dd 0
song_len:   dw 0
song_pos:   dw 0
wait_left:  db 0
pit_acc:    dw 0
drv_name:   db "KIT FM DRIVER", 0

; al = register, ah = value
opl_out:
        push dx
        push ax
        mov dx, OPL_PORT
        out dx, al
        in al, dx
        in al, dx
        inc dx
        mov al, ah
        out dx, al
        dec dx
        in al, dx
        in al, dx
        pop ax
        pop dx
        ret

; Keys off on all nine voices.
silence:
        push ax
        mov ax, 00B0h
.k:     call opl_out
        inc al
        cmp al, 0B9h
        jb .k
        pop ax
        ret

; init(port, rate, x, y): refuses a port other than 388h with -1.
init:
        push bp
        mov bp, sp
        cmp word [bp+10], OPL_PORT
        je .ok
        mov ax, 0FFFFh
        cwd
        pop bp
        retf
.ok:    push ds
        push es
        push cs
        pop ds
        mov ax, 2001h               ; wave select on
        call opl_out
        mov ax, 00BDh               ; melodic mode
        call opl_out
        call silence
        mov byte [playing], 0
        mov byte [out_on], 1
        cmp byte [hooked], 0
        jne .done
        cli
        xor ax, ax
        mov es, ax
        mov ax, [es:8*4]
        mov [old8], ax
        mov ax, [es:8*4+2]
        mov [old8+2], ax
        mov word [es:8*4], timer
        mov [es:8*4+2], cs
        mov al, 36h
        out 43h, al
        mov al, PIT_DIVISOR & 0FFh
        out 40h, al
        mov al, PIT_DIVISOR >> 8
        out 40h, al
        mov byte [hooked], 1
        sti
.done:  pop es
        pop ds
        xor ax, ax
        xor dx, dx
        pop bp
        retf

shutdown:
        push ds
        push es
        push cs
        pop ds
        mov byte [playing], 0
        call silence
        cmp byte [hooked], 0
        je .done
        cli
        xor ax, ax
        mov es, ax
        mov ax, [old8]
        mov [es:8*4], ax
        mov ax, [old8+2]
        mov [es:8*4+2], ax
        mov al, 36h
        out 43h, al
        xor al, al
        out 40h, al
        out 40h, al
        mov byte [hooked], 0
        sti
.done:  pop es
        pop ds
        xor ax, ax
        xor dx, dx
        retf

name:
        mov ax, drv_name
        mov dx, cs
        retf

; set_ticks(off, seg): the block whose word at +8 counts the ticks.
set_ticks:
        push bp
        mov bp, sp
        mov ax, [bp+6]
        mov [cs:tickblk], ax
        mov ax, [bp+8]
        mov [cs:tickblk+2], ax
        xor ax, ax
        xor dx, dx
        pop bp
        retf

get_ticks:
        mov ax, [cs:ticks]
        mov dx, [cs:ticks+2]
        retf

; output(on)
output:
        push bp
        mov bp, sp
        mov al, [bp+6]
        mov [cs:out_on], al
        test al, al
        jnz .on
        push ds
        push cs
        pop ds
        call silence
        pop ds
.on:    xor ax, ax
        xor dx, dx
        pop bp
        retf

; load_song(off, seg, length)
load_song:
        push bp
        mov bp, sp
        mov byte [cs:playing], 0
        mov ax, [bp+6]
        mov [cs:song_ptr], ax
        mov ax, [bp+8]
        mov [cs:song_ptr+2], ax
        mov ax, [bp+10]
        mov [cs:song_len], ax
        mov word [cs:song_pos], 0
        xor ax, ax
        xor dx, dx
        pop bp
        retf

song:
        mov ax, [cs:song_ptr]
        mov dx, [cs:song_ptr+2]
        retf

song_size:
        mov ax, [cs:song_len]
        xor dx, dx
        retf

; play(what, 0): 4 starts the loaded song from its beginning, 2 stops it with all keys off.
play:
        push bp
        mov bp, sp
        push ds
        push cs
        pop ds
        mov ax, [bp+6]
        cmp ax, 4
        jne .stop
        push es
        push bx
        call arm
        pop bx
        pop es
        mov byte [playing], 1
        jmp .done
.stop:  cmp ax, 2
        jne .done
        mov byte [playing], 0
        call silence
.done:  pop ds
        xor ax, ax
        xor dx, dx
        pop bp
        retf

status:
        mov al, [cs:playing]
        xor ah, ah
        xor dx, dx
        retf

effect:
        xor ax, ax
        xor dx, dx
        retf

; repeat(on, x, y)
repeat:
        push bp
        mov bp, sp
        mov al, [bp+6]
        mov [cs:rep_on], al
        xor ax, ax
        xor dx, dx
        pop bp
        retf

; INT 8: counts the tick word, plays the due events, then the BIOS handler or the EOI.
timer:
        push ax
        push bx
        push ds
        push es
        push cs
        pop ds
        add word [ticks], 1
        adc word [ticks+2], 0
        les bx, [tickblk]
        mov ax, es
        or ax, bx
        jz .play
        inc word [es:bx+8]
.play:  cmp byte [playing], 0
        je .chain
        cmp byte [out_on], 0
        je .chain
        call step
.chain: add word [pit_acc], PIT_DIVISOR
        jnc .eoi
        pushf
        call far [old8]
        jmp .out
.eoi:   mov al, 20h
        out 20h, al
.out:   pop es
        pop ds
        pop bx
        pop ax
        iret

; One tick of the song: the delay before the next event runs out, then every event that is due
; is written (events of delay 0 in the same tick).
step:
        cmp byte [wait_left], 0
        je .due
        dec byte [wait_left]
        jnz .ret
.due:   call event_at
        jc .end
        mov al, [es:bx+1]
        mov ah, [es:bx+2]
        call opl_out
        add word [song_pos], 3
        call event_at
        jc .ret                     ; the end: found on the next tick
        mov al, [es:bx]
        test al, al
        jz .due
        mov [wait_left], al
.ret:   ret
.end:   cmp byte [rep_on], 0
        je .stop
        call arm
        ret
.stop:  mov byte [playing], 0
        ret

; es:bx = the event at song_pos; CF set at the song's end (past its length or delay FFh).
event_at:
        les bx, [song_ptr]
        mov ax, [song_pos]
        add bx, ax
        add ax, 3
        cmp ax, [song_len]
        ja .no
        cmp byte [es:bx], 0FFh
        je .no
        clc
        ret
.no:    stc
        ret

; From the song's start: the first event's delay.
arm:
        mov word [song_pos], 0
        mov byte [wait_left], 0
        call event_at
        jc .r
        mov al, [es:bx]
        mov [wait_left], al
.r:     ret
