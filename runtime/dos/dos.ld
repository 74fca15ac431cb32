/* The layout of a DOS program in the small model, and its MZ header.
 *
 * The .EXE file is the 32-byte header, then the load image: one segment of
 * code, then, on the next paragraph, one of data. Code and data each begin
 * at offset 0x10 of their segment, so that no function and no object sits
 * at offset 0, a null pointer. The data segment holds the constants, the
 * initialised data, the zeroed data, the heap and, at its top, the stack;
 * DS = SS = ES. The header has no relocations: the start code takes its
 * segments from SS, which DOS sets relative to the load segment. Minimum
 * and maximum allocation are equal (the rest of the data segment), so that
 * the rest of memory stays free for a child process.
 *
 * A program whose code passes 64 KB, or whose data leaves no room for the
 * heap and the stack, fails to link.
 */
ENTRY(_start)

/* The stack at the top of the data segment; the heap ends below it. */
__stack_size = 0x1800;
__smallest_heap = 0x1000;

SECTIONS
{
    .header 0 : AT(0) {
        SHORT(0x5A4D)                       /* "MZ" */
        SHORT(__file_size % 512)            /* bytes in the last page */
        SHORT((__file_size + 511) / 512)    /* pages of 512 bytes */
        SHORT(0)                            /* relocations */
        SHORT(2)                            /* header paragraphs */
        SHORT(__extra_paragraphs)           /* minimum allocation */
        SHORT(__extra_paragraphs)           /* maximum allocation */
        SHORT(__data_paragraph)             /* SS, from the load segment */
        SHORT(0xFFFC)                       /* SP */
        SHORT(0)                            /* checksum */
        SHORT(_start)                       /* IP */
        SHORT(0)                            /* CS, from the load segment */
        SHORT(0x1C)                         /* where relocations would be */
        SHORT(0)                            /* overlay */
        LONG(0)
    }

    /* The code segment: the load image from its first byte. */
    .text 0 : AT(0x20) {
        LONG(0) LONG(0) LONG(0) LONG(0)
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    __code_size = SIZEOF(.text);
    __data_load = ALIGN(0x20 + SIZEOF(.text), 16);
    __data_paragraph = (__data_load - 0x20) / 16;

    .data 0 : AT(__data_load) {
        LONG(0) LONG(0) LONG(0) LONG(0)
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
        *(.data .data.*)
        . = ALIGN(2);
    }
    __file_size = __data_load + SIZEOF(.data);
    __extra_paragraphs = (0x10000 - SIZEOF(.data) + 15) / 16;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __heap_start = __bss_end;
    __heap_end = 0x10000 - __stack_size;

    /DISCARD/ : {
        *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*) *(.fini_array*) *(.dtors*)
    }
}

ASSERT(__code_size <= 0x10000, "the program's code passes 64 KB")
ASSERT(__heap_start + __smallest_heap <= __heap_end, "the program's data leaves no room for the heap")
