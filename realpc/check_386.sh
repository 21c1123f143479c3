#!/usr/bin/env bash
# Fails when a real-mode image uses an instruction that a 386 lacks (CMOV and the other 486 and
# Pentium additions), which DOSBox's 386 would fault on.
set -euo pipefail
if found=$(objdump -d -Mi8086 "$1" | grep -E $'\t(cmov|bswap|cmpxchg|xadd|invd|wbinvd|invlpg|rdtsc|rdmsr|wrmsr|cpuid|fcmov|fcomi|fucomi)'); then
  echo "check_386: $1 needs more than a 386:" >&2
  echo "$found" | head -5 >&2
  exit 1
fi
