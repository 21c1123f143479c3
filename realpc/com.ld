/* A .COM image: one segment, loaded at offset 100h after the program segment prefix. Code,
   constants and data are in the file; .bss and the stack follow it in memory and are cleared or
   set up by the start-up code. Code that only the start-up runs (section .transient) comes last
   in the file and is moved above the stack first, and start-up runs on a stack of its own above
   it: a resident program keeps what lies below, and its handlers have the whole stack. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* --defsym=STACK_SIZE=N gives a program another stack size. */
__stack_size = DEFINED(STACK_SIZE) ? STACK_SIZE : 0x1000;
/* --defsym=STARTUP_STACK_SIZE=N gives start-up a stack of its own, above the start-up's code, so
   that it is given back with it and the handlers of a resident program have the whole of the
   stack that stays; without it start-up runs on that stack. */
__startup_stack_size = DEFINED(STARTUP_STACK_SIZE) ? STARTUP_STACK_SIZE : 0;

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
  .startup_stack (NOLOAD) : ALIGN(16) {
    . += __startup_stack_size;
  }
  __startup_stack_top = __startup_stack_size ? . : __stack_top;
  /* Paragraphs the program needs while it starts: the resident part, the start-up's code and
     its stack. */
  __program_paragraphs = (ADDR(.startup_stack) + SIZEOF(.startup_stack) + 15) / 16;
  ASSERT(__program_paragraphs <= 0xFFF, "the image, its data and its stacks do not fit one segment")
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.got .got.plt) *(.interp) *(.dynamic) }
}
