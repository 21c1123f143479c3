// The library routines that clang calls even in freestanding code, and only those the programs'
// code makes it call (memmove is not among them: should it ever be, the link says so). They are
// written with the string instructions, so the compiler cannot turn them back into calls to
// themselves.
#include <cstddef>

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
  void* d = dest;
  asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dest;
}

void* memset(void* dest, int value, size_t n) {
  void* d = dest;
  asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
  return dest;
}

}  // extern "C"
