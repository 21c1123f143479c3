#!/usr/bin/env python3
"""check_transient.py IMAGE.elf: fails when code that stays resident could reach the start-up's
own code (section .transient), whose memory DOS takes back once the program stays resident.

Every branch and call outside .transient must land outside it, and no instruction operand or
word of the kept sections may hold the address of a function in it (a pointer to it). The start-up
entry (section .startup) is the one place that calls into it."""

import re
import subprocess
import sys


def main():
    elf = sys.argv[1]
    symbols = subprocess.run(["nm", "-S", elf], capture_output=True, text=True,
                             check=True).stdout
    bounds = {}
    for line in symbols.splitlines():
        parts = line.split()
        if parts[-1] in ("__transient_start", "__transient_end"):
            bounds[parts[-1]] = int(parts[0], 16)
    start, end = bounds["__transient_start"], bounds["__transient_end"]
    if start == end:
        return 0
    entries = set()
    for line in symbols.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "tT" and start <= int(parts[0], 16) < end:
            entries.add(int(parts[0], 16))

    wrong = []
    dump = subprocess.run(["objdump", "-d", "-Mi8086", "-j", ".text", elf], capture_output=True,
                          text=True, check=True).stdout
    branch = re.compile(r"\t(call|jmp|j|loop)[a-z]*\s+([0-9a-f]+) <")
    number = re.compile(r"\$?0x([0-9a-f]+)")
    function = None
    for line in dump.splitlines():
        header = re.match(r"[0-9a-f]+ <(.*)>:", line)
        if header:
            function = header.group(1)
        if function == "_start" or not re.match(r"\s+[0-9a-f]+:", line):
            continue
        found = branch.search(line)
        if found and start <= int(found.group(2), 16) < end:
            wrong.append(line.strip())
            continue
        if any(int(n, 16) in entries for n in number.findall(line.split("\t")[-1])):
            wrong.append(line.strip())
    for section in (".rodata", ".data"):
        data = subprocess.run(["objcopy", "-O", "binary", "-j", section, elf, "/dev/stdout"],
                              capture_output=True, check=True).stdout
        for i in range(len(data) - 1):
            if data[i] | data[i + 1] << 8 in entries:
                wrong.append(f"{section}+{i:#x}: a word with the address of a start-up function")
    if wrong:
        print(f"check_transient: {elf} reaches start-up code from what stays resident:",
              file=sys.stderr)
        for line in wrong[:5]:
            print("  " + line, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
