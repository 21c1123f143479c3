#!/usr/bin/env python3
"""realpc/check_transient.py on small images linked with realpc/com.ld: a reference from what
stays resident into the start-up's own code fails the check, wherever it is (a call, a jump, a
pointer in constant data); the start-up entry's own calls and constants that only equal such an
address pass.

  check_transient_test.py SOURCE_DIR
"""

import os
import subprocess
import sys
import tempfile

SOURCE = """\
  .code16
  .section .startup, "ax"
  .globl _start
_start:
  calll setup
  movw $setup, %ax
  .section .transient, "ax"
  .globl setup
setup:
  retl
  .text
  .globl resident
resident:
  {code}
  retl
  .section .rodata
  .globl table
table:
  {data}
"""

# name, resident code, constant data (ADDRESS: setup's address as a plain number), check passes
CASES = [
    ("the entry alone reaches start-up code", "nop", ".word 0", True),
    ("constants that equal the address", "movw $ADDRESS, %ax",
     ".byte 0, ADDRESS & 0xFF, ADDRESS >> 8, 0\n  .word ADDRESS", True),
    ("a call", "calll setup", ".word 0", False),
    ("a jump", "jmp setup", ".word 0", False),
    ("the address as an operand", "movw $setup, %ax", ".word 0", False),
    ("a pointer in constant data", "nop", ".word setup", False),
]


def build(tmp, name, code, data, source_dir, address=0):
    """The image for one case; the first link finds setup's address for the constants."""
    text = SOURCE.format(code=code, data=data).replace("ADDRESS", str(address))
    source = os.path.join(tmp, name + ".S")
    with open(source, "w") as f:
        f.write(text)
    obj, elf = source[:-2] + ".o", source[:-2] + ".elf"
    subprocess.run(["clang", "--target=i386-unknown-none", "-m16", "-c", source, "-o", obj],
                   check=True)
    subprocess.run(["ld", "-m", "elf_i386", "-nostdlib", "--build-id=none", "--emit-relocs",
                    "--no-warn-rwx-segments", "-T", os.path.join(source_dir, "realpc", "com.ld"),
                    "-o", elf, obj], check=True)
    return elf


def setup_address(elf):
    for line in subprocess.run(["nm", elf], capture_output=True, text=True,
                               check=True).stdout.splitlines():
        if line.endswith(" setup"):
            return int(line.split()[0], 16)
    raise RuntimeError("no setup in " + elf)


def main():
    source_dir = sys.argv[1]
    checker = os.path.join(source_dir, "realpc", "check_transient.py")
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for i, (name, code, data, passes) in enumerate(CASES):
            elf = build(tmp, f"case{i}", code, data, source_dir)
            if "ADDRESS" in code + data:
                # The same sizes again, now with the address where the first link put setup.
                elf = build(tmp, f"case{i}", code, data, source_dir, setup_address(elf))
            done = subprocess.run([sys.executable, checker, elf], capture_output=True, text=True)
            if (done.returncode == 0) != passes:
                failed += 1
                print(f"FAILED: {name}: the check {'failed' if passes else 'passed'}\n"
                      f"{done.stderr}")
            else:
                print(f"ok: {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
