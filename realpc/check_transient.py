#!/usr/bin/env python3
"""check_transient.py IMAGE.elf: fails when code or data that stays resident refers to the
start-up's own code (section .transient), whose memory DOS takes back once the program stays
resident.

The image is linked with --emit-relocs, so it keeps every relocation the linker resolved: each
call, branch, address operand and pointer in data that names a symbol of another section. A
relocation in a kept section whose symbol lies in .transient is such a reference, unless it is in
the start-up entry (section .startup, between __startup_start and __startup_end), the one place
that calls into it. Constants that only happen to equal such an address are no reference."""

import re
import subprocess
import sys


def readelf(option, elf):
    return subprocess.run(["readelf", option, "-W", elf], capture_output=True, text=True,
                          check=True).stdout


def section_names(elf):
    """Section index -> name."""
    names = {}
    for line in readelf("-S", elf).splitlines():
        found = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
        if found:
            names[int(found.group(1))] = found.group(2)
    return names


def symbols(elf):
    """Symbol table index -> (value, type, section index or None, name)."""
    table = {}
    for line in readelf("-s", elf).splitlines():
        parts = line.split()
        if len(parts) < 7 or not parts[0].endswith(":") or not parts[0][:-1].isdigit():
            continue
        ndx = int(parts[6]) if parts[6].isdigit() else None
        table[int(parts[0][:-1])] = (int(parts[1], 16), parts[3], ndx,
                                     parts[7] if len(parts) > 7 else "")
    return table


def relocations(elf):
    """(section the relocations apply to, address, symbol table index) for every relocation."""
    out = []
    target = None
    for line in readelf("-r", elf).splitlines():
        header = re.match(r"Relocation section '\.rela?([^']*)'", line)
        if header:
            target = header.group(1)
            continue
        entry = re.match(r"([0-9a-f]{8})\s+([0-9a-f]{8})\s+R_386_", line)
        if entry and target:
            out.append((target, int(entry.group(1), 16), int(entry.group(2), 16) >> 8))
    return out


def main():
    elf = sys.argv[1]
    names = section_names(elf)
    transient = [i for i, name in names.items() if name == ".transient"]
    table = symbols(elf)
    by_name = {name: value for value, _, _, name in table.values()}
    if not transient:
        return 0
    found = relocations(elf)
    if not found:
        print(f"check_transient: {elf} has no relocations: link it with --emit-relocs",
              file=sys.stderr)
        return 1
    startup = (by_name["__startup_start"], by_name["__startup_end"])
    functions = sorted((value, name) for value, kind, _, name in table.values() if kind == "FUNC")

    def where(section, address):
        inside = [name for value, name in functions if value <= address]
        return f"{section}+{address:#x}" + (f" in {inside[-1]}" if section == ".text" and
                                            inside else "")

    wrong = []
    for section, address, index in found:
        if section == ".transient":
            continue
        if section == ".text" and startup[0] <= address < startup[1]:
            continue
        _, _, ndx, name = table[index]
        if ndx == transient[0]:
            wrong.append(f"{where(section, address)} refers to {name or '.transient'}")
    if wrong:
        print(f"check_transient: {elf} reaches start-up code from what stays resident:",
              file=sys.stderr)
        for line in wrong[:5]:
            print("  " + line, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
