// Conversions between the kernel's i386 register sets (general registers,
// FSAVE and FXSAVE areas) and a register cache block, and the user-area
// offsets of the general registers.

#ifndef SERVER_I386_REGSETS_H
#define SERVER_I386_REGSETS_H

constexpr int GREGSET_SIZE = 68;
constexpr int FSAVE_SIZE = 108;
constexpr int FXSAVE_SIZE = 512;
constexpr int NUM_USER_REGISTERS = 16;

// User-area (and general-set) byte offsets of registers 0-15.
extern const int i386_user_offsets[NUM_USER_REGISTERS];
constexpr int ORIG_EAX_OFFSET = 44;

void server_gregset_to_cache(unsigned char *block, const unsigned char *set);
void server_gregset_from_cache(const unsigned char *block, unsigned char *set);
void server_fsave_to_cache(unsigned char *block, const unsigned char *area);
void server_fsave_from_cache(const unsigned char *block, unsigned char *area);
void server_fxsave_to_cache(unsigned char *block, const unsigned char *area);
void server_fxsave_from_cache(const unsigned char *block, unsigned char *area);
// The 2-bit tag (0 valid, 1 zero, 2 special) of an 80-bit extended value.
int server_i387_tag(const unsigned char *raw);

#endif
