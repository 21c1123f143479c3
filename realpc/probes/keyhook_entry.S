// The keyboard handler of KEYHOOK.COM: it chains to the vector found at installation, with the
// flags pushed as the old handler's IRET expects, and returns from the interrupt.
  .code16
  .text
  .globl KeyHookHandler
KeyHookHandler:
  pushfw
  lcallw *%cs:keyHookOldVector
  iretw
