// The start-up of a .COM program. DOS enters at offset 100h with CS, DS, ES and SS all at the
// program segment prefix. The C++ code is 32-bit code with operand-size prefixes: it addresses
// through the full ESP and EBP, so their upper halves must be zero, and it expects DS, ES and SS
// to be one segment and the direction flag clear.
  .code16
  .section .startup, "ax"
  .globl _start
_start:
  cli
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ax, %ss
  movl $__stack_top, %esp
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
