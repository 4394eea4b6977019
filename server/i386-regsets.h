// Conversions between the kernel's i386 register sets (general registers,
// FSAVE and FXSAVE areas) and a register cache block, and the user-area
// offsets of the general registers.

#ifndef SERVER_I386_REGSETS_H
#define SERVER_I386_REGSETS_H

constexpr int GREGSET_SIZE = 68;
constexpr int FSAVE_SIZE = 108;
constexpr int FXSAVE_SIZE = 512;
constexpr int NUM_USER_REGISTERS = 16;

// General-set byte offsets of registers 0-15 (the same in an i386
// tracer's user area).
extern const int i386_user_offsets[NUM_USER_REGISTERS];
constexpr int ORIG_EAX_OFFSET = 44;

// What the server itself sees as a tracer: the user area of PTRACE_PEEKUSER
// and PTRACE_POKEUSER, and the general register set that the
// thread-debugging library takes from ps_lgetregs.  An i386 server sees the
// i386 layout; an x86-64 server sees its own 64-bit layout (8-byte slots,
// rax at 80, rip at 128...) even for an i386 program.
#if defined(__x86_64__)
constexpr int HOST_GREGSET_SIZE = 27 * 8;
#else
constexpr int HOST_GREGSET_SIZE = GREGSET_SIZE;
#endif
extern const int host_user_offsets[NUM_USER_REGISTERS];
extern const int host_orig_eax_offset;
// Registers 0-15 and orig_eax into a general set of the server's own
// layout (HOST_GREGSET_SIZE bytes), zero-extended to its slots; the slots of
// registers an i386 program does not have are zero.
void server_host_gregset_from_cache(const unsigned char *block, unsigned char *set);

void server_gregset_to_cache(unsigned char *block, const unsigned char *set);
void server_gregset_from_cache(const unsigned char *block, unsigned char *set);
void server_fsave_to_cache(unsigned char *block, const unsigned char *area);
void server_fsave_from_cache(const unsigned char *block, unsigned char *area);
void server_fxsave_to_cache(unsigned char *block, const unsigned char *area);
void server_fxsave_from_cache(const unsigned char *block, unsigned char *area);
// The 2-bit tag (0 valid, 1 zero, 2 special) of an 80-bit extended value.
int server_i387_tag(const unsigned char *raw);

#endif
