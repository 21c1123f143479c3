// Calls into code outside the C++ world with the registers in and out, for INT n, for chaining
// to a replaced handler, and for far procedures.
//
//   RealCallHandler(FarAddress target, Registers* regs): enters an interrupt handler the way the
//     processor does, with the flags, CS and a return offset on the stack and the interrupt flag
//     clear. With the vector's address as target this is INT n.
//   RealCallChain(FarAddress target, Registers* regs): the same with the interrupt flag set in
//     the pushed flags, as a handler chains to the one it replaced (PUSHF, far CALL): the
//     replaced handler's IRET turns interrupts on.
//   RealCallFar(FarAddress target, Registers* regs): a far CALL of a procedure that returns with
//     RETF.
//
// Both load AX-BP, DS and ES from regs and store them and the flags back on return. The target
// is pushed and entered with a far return, so no register holds it and the routines are
// reentrant (a hardware interrupt may make another call meanwhile).
//
// Registers layout: ax bx cx dx si di bp ds es flags, 16 bits each, at offsets 0..18.
  .code16
  .text

  .macro CALL_WITH_REGISTERS name, interrupt
  .section .text.\name, "ax"  // each its own, so that a program keeps only what it calls
  .globl \name
\name:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  pushw %ds
  pushw %es
  movl 12(%ebp), %esi        // regs
  pushl %ebp
  pushl %esi
  .if \interrupt
  pushfw                      // the frame the handler's IRET returns through
  .endif
  .if \interrupt == 2
  orw $0x0200, (%esp)
  .endif
  pushw %cs
  pushw $1f
  pushw 10(%ebp)              // target segment
  pushw 8(%ebp)               // target offset
  pushw 14(%esi)              // ds, popped last
  movw 0(%esi), %ax
  movw 2(%esi), %bx
  movw 4(%esi), %cx
  movw 6(%esi), %dx
  movw 10(%esi), %di
  movw 12(%esi), %bp
  movw 16(%esi), %es
  movw 8(%esi), %si
  popw %ds
  .if \interrupt
  cli
  .endif
  lretw
1:
  pushfw
  pushw %ds
  pushw %si
  movw %ss, %si
  movw %si, %ds
  movl 6(%esp), %esi          // regs, pushed before the call
  movw %ax, 0(%esi)
  movw %bx, 2(%esi)
  movw %cx, 4(%esi)
  movw %dx, 6(%esi)
  movw %di, 10(%esi)
  movw %bp, 12(%esi)
  movw %es, 16(%esi)
  popw 8(%esi)                // si
  popw 14(%esi)               // ds
  popw 18(%esi)               // flags
  popl %esi
  popl %ebp
  cld
  popw %es
  popw %ds
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  retl
  .endm

  CALL_WITH_REGISTERS RealCallHandler, 1
  CALL_WITH_REGISTERS RealCallChain, 2
  CALL_WITH_REGISTERS RealCallFar, 0
