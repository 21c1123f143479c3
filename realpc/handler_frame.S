// The state the handler entries share: the nesting count, the interrupted stack of the
// outermost handler and the top of the copy's own stack.
  .code16
  .data
  .p2align 2
  .globl handlerNestingCount, handlerInterruptedSs, handlerInterruptedEsp, handlerOwnStackTop
handlerInterruptedEsp:
  .long 0
handlerOwnStackTop:
  .long 0
handlerInterruptedSs:
  .word 0
// -1: no handler is running; 0: the outermost one is.
handlerNestingCount:
  .word -1
