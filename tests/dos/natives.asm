; Interpreted calls into natives that the test plants at fixed offsets of this program (0100h,
; 0110h, 0120h, 0130h, 0140h, 0150h), natives calling back into this program's routines, and a
; JMP into a native's address, which runs the code that stands there.
;   0100h near frame: AX = arg0 + arg1        0110h far: AX = arg0 - arg1
;   0120h far: AX = (far routine arg0)(arg1, arg2) + 1, called back through the dispatcher
;   0130h far: AX = BAD1h (must not run: reached only by JMP)
;   0140h far: AX = (near routine arg0)(arg1), called back near
;   0150h far: DX:AX = 2 * (arg0 | arg1 << 16)
%include "mz.inc"
%include "dos/lib.inc"
start:
    jmp main

    times 0x100 - ($ - $$) db 0
    mov ax, 0DEADh          ; the code under the natives: reached only when dispatch fails
    ret
    times 0x110 - ($ - $$) db 0
    mov ax, 0DEADh
    retf
    times 0x120 - ($ - $$) db 0
    mov ax, 0DEADh
    retf
    times 0x130 - ($ - $$) db 0
    mov ax, 4A4Ah           ; a JMP lands here and runs this
    jmp after_jmp
    times 0x140 - ($ - $$) db 0
    mov ax, 0DEADh
    retf
    times 0x150 - ($ - $$) db 0
    mov ax, 0DEADh
    retf

; Far routine run by the interpreter for a native: DX:AX = arg0 * arg1.
mul_far:
    push bp
    mov bp, sp
    mov ax, [bp+6]
    mul word [bp+8]
    pop bp
    retf

; Near routine: AX = 3 * arg0.
triple_near:
    push bp
    mov bp, sp
    mov ax, [bp+4]
    add ax, ax
    add ax, [bp+4]
    pop bp
    ret

main:
    push cs
    pop ds

    ; 1: near CALL to a near-frame native
    push word 3
    push word 4
    call 0x0100
    add sp, 4
    cmp ax, 7
    CHECK e, 1

    ; 2: CALL FF /2 through a word in memory
    push word 10
    push word 20
    call [near_ptr]
    add sp, 4
    cmp ax, 30
    CHECK e, 2

    ; 3: direct far CALL (9A) with the load segment patched in
    mov [far_site + 3], cs
    push word 5
    push word 9
far_site:
    call 0x0000:0x0110
    add sp, 4
    cmp ax, 4
    CHECK e, 3

    ; 4: far CALL FF /3 through a far pointer in memory
    mov [far_ptr + 2], cs
    push word 100
    push word 1
    call far [far_ptr]
    add sp, 4
    cmp ax, 0FF9Dh          ; 1 - 100
    CHECK e, 4

    ; 5: another segment:offset form of the same linear address still reaches the native
    mov ax, cs
    dec ax
    mov [alias_ptr + 2], ax
    push word 1
    push word 8
    call far [alias_ptr]
    add sp, 4
    cmp ax, 7
    CHECK e, 5

    ; 6: a native calls a far routine of this program back through the dispatcher
    push word 7             ; arg2
    push word 6             ; arg1
    push word mul_far       ; arg0
    push cs
    call 0x0120
    add sp, 6
    cmp ax, 43              ; 6 * 7 + 1
    CHECK e, 6

    ; 7: and a near one
    push word 11
    push word triple_near
    push cs
    call 0x0140
    add sp, 4
    cmp ax, 33
    CHECK e, 7

    ; 8: a 32-bit result in DX:AX
    push word 1
    push word 8000h
    push cs
    call 0x0150
    add sp, 4
    cmp ax, 0
    CHECK e, 8
    cmp dx, 3
    CHECK e, 9

    ; 10: a JMP to a native's address is interpreted
    xor ax, ax
    jmp 0x0130
after_jmp:
    cmp ax, 4A4Ah
    CHECK e, 10

    PRINT okmsg
    EXIT_OK
    FAIL_PATH

near_ptr  dw 0x0100
far_ptr   dw 0x0110, 0
alias_ptr dw 0x0120, 0      ; (CS - 1):0120h is CS:0110h
okmsg db 'natives ok', 13, 10, '$'
MZ_END
