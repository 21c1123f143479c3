// What KESTRILO.COM prints when DOS gave it less memory than it needs while it starts (start.S).
  .code16
  .section .rodata
  .globl shortMemoryMessage
shortMemoryMessage:
  .byte 2f - 1f
1:
  .ascii "KESTRILO cannot be installed: not enough memory.\r\n"
2:
