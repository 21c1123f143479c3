#!/usr/bin/env python3
"""Writes a file's bytes as a C++ array: embed_file.py INPUT NAME OUTPUT.cpp

The array is `extern const unsigned char NAME[]` with `extern const unsigned NAME##Size`."""
import sys

data = open(sys.argv[1], "rb").read()
name = sys.argv[2]
rows = [", ".join(str(b) for b in data[i:i + 24]) for i in range(0, len(data), 24)]
with open(sys.argv[3], "w") as out:
    out.write("// Generated from %s by web/embed_file.py; do not edit.\n" % sys.argv[1].split("/")[-1])
    out.write("extern const unsigned char %s[] = {\n  %s};\n" % (name, ",\n  ".join(rows)))
    out.write("extern const unsigned %sSize = %d;\n" % (name, len(data)))
