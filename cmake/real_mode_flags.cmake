# The compiler flags for the program's own sources (toolkit, shell, games, the resident logic)
# built for a PC in real mode. The freestanding check of the Linux build and the KESTRILO.COM build
# both take them from here, so the two can never disagree.
#
# -m16 makes clang emit 32-bit instructions with operand-size prefixes, so the code needs a 386;
# -march=i386 keeps it from using CMOV and later instructions, which a 386 (and DOSBox) lacks.
# The C++ library headers are used only for what needs no run time: <array>, <cstdint>,
# <type_traits>, std::min and the like.
set(KESTRILO_REAL_MODE_FLAGS
    --target=i386-unknown-none
    -m16
    -march=i386
    -Os
    -std=c++20
    -ffreestanding
    -fno-exceptions
    -fno-rtti
    -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables
    -nostdlib
    -nostdinc++
    -isystem /usr/include/c++/12
    -isystem /usr/include/x86_64-linux-gnu/c++/12
    -isystem /usr/include
    -isystem /usr/include/x86_64-linux-gnu)
