// The INT 1Ch handler of TICKS.COM: the BIOS tick count's low word (0040:006C) as four hex digits
// in attribute 0Fh at row 24, columns 76-79 of B800h, then on to the vector found at
// installation. Every register it uses is put back.
  .code16
  .text
  .globl TicksHandler
TicksHandler:
  pushw %ax
  pushw %cx
  pushw %dx
  pushw %di
  pushw %ds
  pushw %es
  movw $0x0040, %ax
  movw %ax, %ds
  movw 0x006C, %dx
  movw $0xB800, %ax
  movw %ax, %es
  movw $(24 * 160 + 76 * 2), %di
  movw $4, %cx
1:
  rolw $4, %dx
  movb %dl, %al
  andb $0x0F, %al
  addb $'0', %al
  cmpb $'9', %al
  jbe 2f
  addb $('A' - '9' - 1), %al
2:
  movb $0x0F, %ah
  movw %ax, %es:(%di)
  addw $2, %di
  loop 1b
  popw %es
  popw %ds
  popw %di
  popw %dx
  popw %cx
  popw %ax
  ljmpw *%cs:ticksOldVector
