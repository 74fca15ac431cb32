// The start code of a DOS program, and the few routines that must be
// written in the machine's own instructions: the Ctrl-C and critical-error
// handlers, and the call that runs a child program.
//
// DOS enters at _start with DS = ES = the PSP and SS:SP from the header. The
// processor is checked first, in 8086 instructions alone, since the rest of
// the program uses 32-bit registers, which would crash an older one; then
// the DOS version. After that the data segment becomes DS and ES, the upper
// half of ESP is cleared (the compiler's code addresses the stack through
// all of ESP), the zeroed data is zeroed, the constructors run, the machine
// is taken over (dos_start) and main is called; a main that returns ends
// through dos_end. The compiler's code calls with 32-bit return addresses.
//
// A start-up stop writes a line end, its message and a line end to standard
// output (function 09h) and ends with exit status 255; under DOS 1, which
// cannot give one, the program ends without a word.

    .code16

    .section .text.start,"ax",@progbits
    .globl _start
_start:
    // 8086 and 80186: flag bits 12 to 15 are always set. 80286 in real
    // mode: bits 12 to 14 are always clear.
    pushf
    pop %ax
    mov %ax, %cx
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je .Lnot_386
    mov %cx, %ax
    or $0x7000, %ax
    push %ax
    popf
    pushf
    pop %ax
    push %cx
    popf
    test $0x7000, %ax
    jz .Lnot_386

    // The version: 3.30 or later, for the flush of a file (68h).
    mov $0x3000, %ax
    int $0x21
    cmp $2, %al
    jb .Ldos_1
    cmp $3, %al
    ja .Lversion_ok
    jb .Lold_dos
    cmp $30, %ah
    jae .Lversion_ok
.Lold_dos:
    mov $.Lneeds_dos, %dx
    jmp .Lstop

.Lnot_386:
    mov $0x3000, %ax
    int $0x21
    cmp $2, %al
    jb .Ldos_1
    mov $.Lneeds_386, %dx
.Lstop:
    push %cs
    pop %ds
    mov $0x09, %ah
    int $0x21
    mov $0x4CFF, %ax
    int $0x21
.Ldos_1:
    // DOS 1 ends a program through its PSP, which ES still holds.
    push %es
    xor %ax, %ax
    push %ax
    lret

.Lversion_ok:
    mov %es, %bx                    // the PSP
    mov %ss, %ax
    mov %ax, %ds
    mov %ax, %es
    mov %ax, %cs:dos_code_data_segment
    movzwl %sp, %esp
#ifdef DUV_DOS_SAMPLING
    calll dos_sampling_start
#endif
    // Four bytes at each repetition: the emulators and the processors of
    // the time take a repetition for each, whatever its width.
    cld
    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    mov %cx, %dx
    shr $2, %cx
    xor %eax, %eax
    rep stosl
    mov %dx, %cx
    and $3, %cx
    rep stosb
    mov %bx, dos_psp_segment
    mov %ds, dos_data_segment

    mov $__init_array_start, %si
.Lnext_constructor:
    cmp $__init_array_end, %si
    jae .Lconstructed
    push %si
    calll *(%si)
    pop %si
    add $4, %si
    jmp .Lnext_constructor
.Lconstructed:
    calll dos_start
    calll main
    calll dos_end                   // main's status in EAX

.Lneeds_386:
    .ascii "\r\nRequires a 386 or later\r\n$"
.Lneeds_dos:
    .ascii "\r\nRequires DOS 3.30 or later\r\n$"

    // The data segment, where the handlers can find it.
    .p2align 1
dos_code_data_segment:
    .word 0

// ---- interrupt handlers ---------------------------------------------------

    .text
    // Ctrl-C and Ctrl-Break: ignored; the run goes on.
    .globl dos_ctrl_c_handler
dos_ctrl_c_handler:
    iret

    // A critical error: DOS's own Abort, Retry, Fail question is never
    // asked, since it would hang an unattended node. The handler only keeps
    // the error for the call (the critical error code, AH's flags, the
    // device's attribute word and DOS's extended error, which the handler
    // may ask for), which then fails with it whatever DOS returns, and
    // answers Fail, else Ignore; where DOS allows neither, Retry up to
    // dos_critical_retry_limit times for the call, then Abort, which ends
    // the process past the error stop (README.TXT says so).
    .globl dos_critical_handler
dos_critical_handler:
    push %ds
    push %es
    push %bx
    push %cx
    push %dx
    push %si
    push %di
    push %bp
    mov %cs:dos_code_data_segment, %ds
    mov %ax, dos_critical_flags
    mov %di, dos_critical_code
    mov %bp, %es
    mov %es:4(%si), %bx
    mov %bx, dos_critical_attribute
    mov $0x59, %ah
    xor %bx, %bx
    int $0x21
    mov %cs:dos_code_data_segment, %ds
    mov %ax, dos_critical_extended
    movb $1, dos_critical_seen
    mov dos_critical_flags, %ax
    mov $3, %al                     // Fail
    test $0x08, %ah
    jnz .Lanswered
    xor %al, %al                    // Ignore
    test $0x20, %ah
    jnz .Lanswered
    mov $2, %al                     // Abort
    test $0x10, %ah
    jz .Lanswered
    mov dos_critical_retries, %bl
    cmp dos_critical_retry_limit, %bl
    jae .Lanswered
    incb dos_critical_retries
    mov $1, %al                     // Retry
.Lanswered:
    pop %bp
    pop %di
    pop %si
    pop %dx
    pop %cx
    pop %bx
    pop %es
    pop %ds
    iret

// ---- running a child ------------------------------------------------------

    // unsigned dos_execute(const char* program, void* parameters), regparm:
    // program in EAX, the parameter block in EDX; gives 0 or DOS's error.
    // DOS may keep no register across 4B00h but CS:IP, and the child may
    // leave anything in the upper halves: all is put back here.
    .globl dos_execute
dos_execute:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    push %ds
    push %es
    mov %sp, %cs:.Lsaved_sp
    mov %ss, %cs:.Lsaved_ss
    mov %dx, %bx
    mov %ax, %dx
    mov $0x4B00, %ax
    int $0x21
    cli
    mov %cs:.Lsaved_ss, %ss
    mov %cs:.Lsaved_sp, %sp
    sti
    movzwl %sp, %esp
    pop %es
    pop %ds
    jc .Lexec_failed
    xor %ax, %ax
.Lexec_failed:
    movzwl %ax, %eax
    cld
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    retl

    .p2align 1
.Lsaved_sp:
    .word 0
.Lsaved_ss:
    .word 0

// ---- interrupt calls ------------------------------------------------------

    // void dos_int21(dos_registers*), dos_int10(...), regparm: the block in
    // EAX. The registers, DS and ES are loaded from the block and stored back
    // with the carry flag; the program's own DS, ES and stack are put back.
    // Some BIOSes lose BP and DS in their video calls.
.macro interrupt_call name, vector
    .globl \name
\name:
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    push %ds
    push %es
    pushl %eax
    movl %eax, %ebp
    movl 4(%ebp), %ebx
    movl 8(%ebp), %ecx
    movl 12(%ebp), %edx
    movl 16(%ebp), %esi
    movl 20(%ebp), %edi
    movw 26(%ebp), %es
    movl (%ebp), %eax
    movw 24(%ebp), %ds
    int $\vector
    movzwl %sp, %esp
    popl %ebp
    movl %eax, (%ebp)
    movl %ebx, 4(%ebp)
    movl %ecx, 8(%ebp)
    movl %edx, 12(%ebp)
    movl %esi, 16(%ebp)
    movl %edi, 20(%ebp)
    movw %ds, 24(%ebp)
    movw %es, 26(%ebp)
    setc 28(%ebp)
    pop %es
    pop %ds
    cld
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    retl
.endm

    interrupt_call dos_int21, 0x21
    interrupt_call dos_int10, 0x10

// ---- what the handlers keep, in the data segment -------------------------

    .data
    .p2align 1
    .globl dos_psp_segment, dos_data_segment
    .globl dos_critical_flags, dos_critical_code, dos_critical_attribute
    .globl dos_critical_extended, dos_critical_seen, dos_critical_retries, dos_critical_retry_limit
dos_psp_segment:        .word 0
dos_data_segment:       .word 0
dos_critical_flags:     .word 0
dos_critical_code:      .word 0
dos_critical_attribute: .word 0
dos_critical_extended:  .word 0
dos_critical_seen:      .byte 0
dos_critical_retries:   .byte 0     // the Retry answers of the current call
dos_critical_retry_limit: .byte 3
