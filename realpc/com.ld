/* A .COM image: one segment, loaded at offset 100h after the program segment prefix. Code,
   constants and data are in the file; .bss and the stack follow it in memory and are cleared or
   set up by the start-up code. Code that only the start-up runs (section .transient) comes last
   in the file and is moved above the stack first: a resident program keeps what lies below it. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* --defsym=STACK_SIZE=N gives a program another stack size. */
__stack_size = DEFINED(STACK_SIZE) ? STACK_SIZE : 0x1000;

SECTIONS {
  . = 0x100;
  .text : {
    __startup_start = .;
    KEEP(*(.startup))
    __startup_end = .;
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .data.rel.ro .data.rel.ro.*) }
  /* Constructors would need a run time to call them: static data is constant or constinit. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.* .preinit_array) }
  ASSERT(SIZEOF(.init_array) == 0, "dynamic initialisers found: make the static data constexpr or constinit")
  __image_file_end = .;
  .bss (NOLOAD) : ALIGN(2) {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }
  .stack (NOLOAD) : ALIGN(16) {
    __stack_bottom = .;
    . += __stack_size;
    __stack_top = .;
  }
  __image_end = .;
  /* Paragraphs from the program segment prefix to the end of the stack: what a resident keeps. */
  __image_paragraphs = (__image_end + 15) / 16;
  /* Stored in the file right after .data, run from above the stack (start.S moves it there). */
  .transient ALIGN(16) : AT(__image_file_end) {
    __transient_start = .;
    KEEP(*(.transient .transient.*))
    __transient_end = .;
  }
  __transient_load = LOADADDR(.transient);
  /* Paragraphs the program needs while it starts: the resident part and the start-up's code. */
  __program_paragraphs = (__transient_end + 15) / 16;
  ASSERT(__transient_end <= 0xFFF0, "the image, its data and its stack do not fit one segment")
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.got .got.plt) *(.interp) *(.dynamic) }
}
