/* A program built the way gcc builds by default (position-independent,
   dynamic), for calls into it from kiv natively and through kivserver.
   Its entry point is a jump to the C library's start code on a page of
   its own, which unmap_entry takes away: a call made after that has no
   place for its return breakpoint.  Exits with 29. */
#include <stdint.h>
#include <sys/mman.h>

int calls;

int square(int x)
{
  calls++;
  return x * x;
}

/* The entry point: the first instruction the program runs. */
__asm__(".section .entry_page,\"ax\",@progbits\n"
        ".balign 4096\n"
        ".globl pie_entry\n"
        "pie_entry:\n"
        "  jmp _start\n"
        ".balign 4096\n"
        ".previous\n");
extern char pie_entry[];

void unmap_entry(void)
{
  munmap((void *)((uintptr_t)pie_entry & ~(uintptr_t)4095), 4096);
}

int main(void)
{
  int total = square(3);
  total += square(4);
  unmap_entry();
  total += square(2);
  return total;
}
