// The handlers and the far procedure of BUSPROBE.COM.
  .code16
#include "realpc/handler_frame.inc"

  HANDLER_ENTRY ProbeOuterHandler, ProbeOuterBody
  HANDLER_ENTRY ProbeInnerHandler, ProbeInnerBody

  .text
  .globl ProbeFarProcedure
ProbeFarProcedure:
  movw $0x4242, %ax
  addw %bx, %ax
  lretw
