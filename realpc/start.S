// The start-up of a .COM program. DOS enters at offset 100h with CS, DS, ES and SS all at the
// program segment prefix. The C++ code is 32-bit code with operand-size prefixes: it addresses
// through the full ESP and EBP, so their upper halves must be zero, and it expects DS, ES and SS
// to be one segment and the direction flag clear.
  .code16
  .section .startup, "ax"
  .globl _start
_start:
  // DOS gives a .COM the largest free block, however small, and the memory-top word at 2 in
  // the program segment prefix says where it ends. The stack and the start-up's code go to
  // fixed places up to __program_paragraphs, so before anything is moved or written the block
  // must reach that far; if it does not, the program prints its shortMemoryMessage from the
  // file image to standard output and ends (exit code 0), having changed nothing.
  movw 2, %ax
  movw %cs, %dx
  subw %dx, %ax
  cmpw $__program_paragraphs, %ax
  jae 2f
  movw $0x4000, %ax
  movw $1, %bx
  movzbw shortMemoryMessage, %cx
  movw $(shortMemoryMessage + 1), %dx
  int $0x21
  movw $0x4C00, %ax
  int $0x21
2:
  cli
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ax, %ss
  movl $__startup_stack_top, %esp
  // The start-up's own code lies in the file where .bss and the stack go: it moves up above the
  // stack before they are touched, from its end down, as the two places may overlap. Interrupts
  // stay off until it is there, so nothing is pushed onto it on the way.
  movw $__transient_end, %cx
  movw $__transient_start, %di
  subw %di, %cx
  jz 1f
  movw $__transient_load, %si
  addw %cx, %si
  decw %si
  movw $__transient_end, %di
  decw %di
  std
  rep movsb
1:
  cld
  sti
  xorl %ebp, %ebp
  // .bss is not in the file: whatever DOS left in that memory is cleared here.
  movw $__bss_start, %di
  movw $__bss_end, %cx
  subw %di, %cx
  xorb %al, %al
  rep stosb
  // The stack is painted, so that how deep it was ever used can be read off later.
  movw $__stack_bottom, %di
  movw $__stack_top, %cx
  subw %di, %cx
  movb $0x5A, %al
  rep stosb
  calll ProgramMain
  // The value ProgramMain returns is the exit code.
  movb $0x4C, %ah
  int $0x21

  // The line a program prints when its memory is short: a length byte, then the text. A program
  // may give its own.
  .section .rodata
  .weak shortMemoryMessage
shortMemoryMessage:
  .byte 2f - 1f
1:
  .ascii "Not enough memory.\r\n"
2:
