// RealCallHandler(FarAddress target, Registers* regs): enters an interrupt handler the way the
// processor does, with the flags, CS and a return offset on the stack, the interrupt flag clear
// and the registers loaded from regs, then stores the registers and flags it returns with. The
// target is pushed and entered with a far return, so no register is needed to hold it and the
// routine is reentrant (a hardware interrupt may run another call meanwhile).
//
// Registers layout: ax bx cx dx si di bp ds es flags, 16 bits each, at offsets 0..18.
  .code16
  .text
  .globl RealCallHandler
RealCallHandler:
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
  pushfw                      // the frame the handler's IRET returns through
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
  cli
  lretw
1:
  pushfw
  pushw %ds
  pushw %si
  movw %ss, %si
  movw %si, %ds
  movl 6(%esp), %esi          // regs, pushed before the frame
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
