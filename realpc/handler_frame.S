// The state the handler entries share: where the nesting count and the own stack are, and the
// interrupted stack of the outermost handler. Until a program points them elsewhere, the count
// and the stack pointer are the ones here.
  .code16
  .data
  .p2align 2
  .globl handlerNestingCountAt, handlerOwnStackAt, handlerInterruptedSs, handlerInterruptedEsp
handlerInterruptedEsp:
  .long 0
handlerInterruptedSs:
  .word 0
handlerNestingCountAt:
  .word nestingCount
handlerOwnStackAt:
  .word ownStack
// -1: no handler is running; 0: the outermost one is.
nestingCount:
  .word -1
// Segment, then offset.
ownStack:
  .word 0, 0
