// Where the PC enters a copy of KESTRILO: the interrupt handlers in the shared frame, the
// critical-error handler, and the far procedure that shows one popup.
  .code16
#include "realpc/handler_frame.inc"

  HANDLER_ENTRY KestriloRequestHandler, KestriloRequestBody
  HANDLER_ENTRY KestriloKeyboardHandler, KestriloKeyboardBody
  HANDLER_ENTRY KestriloTimerHandler, KestriloTimerBody
  HANDLER_ENTRY KestriloIdleHandler, KestriloIdleBody
  // The console library's Ctrl-Break note is C++ as well, so it needs the own stack too.
  HANDLER_ENTRY KestriloConsoleBreakHandler, KestriloConsoleBreakBody

  .text
  // INT 24h during a popup: AL = 0 tells DOS to ignore the error; nothing else is touched.
  .globl KestriloCriticalErrorHandler
KestriloCriticalErrorHandler:
  xorw %ax, %ax
  iretw

  // The popup, called far from the timer or idle handler's body, on the copy's own stack.
  .globl KestriloPopupEntry
KestriloPopupEntry:
  pushw %ds
  pushw %es
  pushw %ax
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  popw %ax
  cld
  calll KestriloPopupBody
  popw %es
  popw %ds
  lretw
