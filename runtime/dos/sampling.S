// A sampling build (DUV_DOS_SAMPLING=ON, for bench/dos_profile.sh): the
// timer chip's channel 0 is run fast, and each of its interrupts records
// where the program was. The count to the next interrupt is drawn at random
// each time (44 to 75, about 20,000 interrupts a second): a run goes the
// same way each time, and a fixed count would sample the same few places, so that a run's time can be laid out over its
// functions by the emulated machine's own clock. The start code calls
// dos_sampling_start first thing; dos_exit calls dos_sampling_end, which
// puts the timer back and appends the samples to D:\SAMPLES.BIN. A sample
// is 97 words: the instruction pointer, 0FFFFh outside the program's code
// (in DOS or the BIOS), then the 96 words on the stack above the interrupt's
// frame, where bench/dos_profile.sh looks for the return addresses of the
// calls that led there. Every 65,536 counts the BIOS's own tick handler runs,
// so that its clock keeps time.
//
// Everything lives in the code segment and is reached through CS, so the
// handler needs no data segment of its own.

    .code16
    .set capacity, 56               // samples a run
    .set stack_words, 96
    .set sample_bytes, 2 + 2 * stack_words

    .text
    .globl dos_sampling_start
dos_sampling_start:
    pushal
    push %es
    xor %ax, %ax
    mov %ax, %es
    cli
    mov %es:0x20, %ax
    mov %ax, %cs:.Lbios_tick
    mov %es:0x22, %ax
    mov %ax, %cs:.Lbios_tick + 2
    movw $.Lsample, %es:0x20
    mov %cs, %es:0x22
    // Each run draws its own counts. The emulated machine runs each run
    // alike, to the instruction, so the clock cannot seed them: the last
    // run's state is kept in the BIOS's communication area (0040:00F0).
    mov %es:0x4F0, %ax
    or $1, %ax
    mov %ax, %cs:.Lrandom
    // The first count and the one after it (which the chip takes at its
    // first reload) are drawn too, or every run's first samples would fall
    // in the same places.
    mov $0x34, %al                  // channel 0, both bytes, mode 2
    out %al, $0x43
    call .Lnext_count
    mov %ax, %cs:.Lcurrent
    call .Lnext_count
    xchg %ax, %cs:.Lcurrent
    sti
    pop %es
    popal
    retl

.Lsample:
    push %bp
    push %bx
    push %ax
    mov %sp, %bp
    cmpw $capacity, %cs:.Lcount
    jae .Lkept
    push %cx
    push %dx
    push %si
    push %di
    push %ds
    push %es
    mov %cs:.Lcount, %ax
    mov $sample_bytes, %bx
    mul %bx
    mov %ax, %di
    add $.Lsamples, %di
    push %cs
    pop %es
    mov 8(%bp), %bx                 // the interrupted CS
    mov %cs, %ax
    cmp %ax, %bx
    mov 6(%bp), %ax                 // the interrupted IP
    je .Lours
    mov $0xFFFF, %ax
.Lours:
    cld
    stosw
    push %ss
    pop %ds
    lea 12(%bp), %si                // above IP, CS and the flags
    mov $stack_words, %cx
    rep movsw
    incw %cs:.Lcount
    pop %es
    pop %ds
    pop %di
    pop %si
    pop %dx
    pop %cx
.Lkept:
    // The next count; the count written before it adds to the BIOS's tick.
    call .Lnext_count
    xchg %ax, %cs:.Lcurrent
    add %ax, %cs:.Lelapsed
    pop %ax
    pop %bx
    pop %bp
    jc .Lchain
    push %ax
    mov $0x20, %al
    out %al, $0x20
    pop %ax
    iret
.Lchain:
    ljmp *%cs:.Lbios_tick

    // A count from 44 to 75, from a 16-bit xorshift, in AX and written to
    // channel 0, which takes it at its next reload; BX is lost.
.Lnext_count:
    mov %cs:.Lrandom, %ax
    mov %ax, %bx
    shl $7, %bx
    xor %bx, %ax
    mov %ax, %bx
    shr $9, %bx
    xor %bx, %ax
    mov %ax, %bx
    shl $8, %bx
    xor %bx, %ax
    mov %ax, %cs:.Lrandom
    and $31, %ax
    add $44, %ax
    out %al, $0x40
    xchg %al, %ah
    out %al, $0x40
    xchg %al, %ah
    ret

    .globl dos_sampling_end
dos_sampling_end:
    pushal
    push %ds
    push %es
    cli
    mov $0x36, %al                  // channel 0 back to mode 3, 65,536
    out %al, $0x43
    xor %al, %al
    out %al, $0x40
    out %al, $0x40
    xor %ax, %ax
    mov %ax, %es
    mov %cs:.Lbios_tick, %ax
    mov %ax, %es:0x20
    mov %cs:.Lbios_tick + 2, %ax
    mov %ax, %es:0x22
    mov %cs:.Lrandom, %ax
    mov %ax, %es:0x4F0
    sti
    push %cs
    pop %ds
    mov $0x3D01, %ax
    mov $.Lfile, %dx
    int $0x21
    jnc .Lopened
    mov $0x3C00, %ax
    xor %cx, %cx
    int $0x21
    jc .Lwritten
.Lopened:
    mov %ax, %bx
    mov $0x4202, %ax
    xor %cx, %cx
    xor %dx, %dx
    int $0x21
    mov .Lcount, %ax
    mov $sample_bytes, %cx
    mul %cx
    mov %ax, %cx
    mov $0x40, %ah
    mov $.Lsamples, %dx
    int $0x21
    mov $0x3E, %ah
    int $0x21
.Lwritten:
    movw $0, .Lcount
    pop %es
    pop %ds
    popal
    cld
    retl

.Lfile:
    .asciz "D:\\SAMPLES.BIN"
    .p2align 1
.Lbios_tick:
    .word 0, 0
.Lelapsed:
    .word 0
.Lcurrent:
    .word 0
.Lrandom:
    .word 0xACE1
.Lcount:
    .word 0
.Lsamples:
    .fill capacity * sample_bytes, 1, 0
