; The interpreted references of the translated routines as one loadable file (not a DOS program):
; a table of blocks {segment relative to the load segment, length, file offset}, ended by FFFFh,
; each block loaded at offset 0 of its segment.
bits 16
%include "dos/xlat_ref.inc"

section hdr start=0 vstart=0
    dw 0000h, seg0_end, section.seg0.start
    dw 38BCh, s38bc_end, section.s38bc.start
    dw 38C6h, s38c6_end, section.s38c6.start
    dw 38F7h, s38f7_end, section.s38f7.start
    dw 390Ch, s390c_end, section.s390c.start
    dw 3962h, s3962_end, section.s3962.start
    dw 3976h, s3976_end, section.s3976.start
    dw 39B9h, s39b9_end, section.s39b9.start
    dw 0FFFFh

section seg0 follows=hdr vstart=0
    XREF_012F
    XREF_01A7
    XREF_01AF
    XREF_01D1
    XREF_025F
    XREF_01D1_DONE
    XREF_02CF
    XREF_DIV
    XREF_04CE
    XREF_050A
    XREF_0529
    XREF_01D1_TAIL
seg0_end:

section s38bc follows=seg0 vstart=0
    XREF_IOERROR
s38bc_end:
section s38c6 follows=s38bc vstart=0
    XREF_MALLOC
s38c6_end:
section s38f7 follows=s38c6 vstart=0
    XREF_38F7
s38f7_end:
section s390c follows=s38f7 vstart=0
    XREF_390C
s390c_end:
section s3962 follows=s390c vstart=0
    XREF_3962
s3962_end:
section s3976 follows=s3962 vstart=0
    XREF_3976
s3976_end:
section s39b9 follows=s3976 vstart=0
    XREF_39B9
s39b9_end:
