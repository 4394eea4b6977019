// The x87 floating-point unit and the SSE state on i386: the "info float"
// display, conversion between the 80-bit register format and value types,
// the x87 tag of an 80-bit value, and the exchange of the x87/SSE
// registers between a register cache and the processor's two save images,
// the 108-byte FSAVE image and the 512-byte FXSAVE image.
#ifndef DEBUGGER_I387_TDEP_H
#define DEBUGGER_I387_TDEP_H

#include <cstdint>

struct kivarch;
struct ui_file;
struct frame_info;
struct regcache;
struct type;

// Sizes of the two save images.
enum { I387_SIZEOF_FSAVE = 108, I387_SIZEOF_FXSAVE = 512 };

// x87 tags: the two bits the full tag word keeps per physical register.
enum { I387_TAG_VALID = 0, I387_TAG_ZERO = 1, I387_TAG_SPECIAL = 2, I387_TAG_EMPTY = 3 };

// The tag the processor gives the 80-bit value RAW (10 bytes: mantissa
// with its explicit integer bit, then sign and exponent).
int i387_tag_of(const unsigned char *raw);

// The full tag word of an FXSAVE image whose abridged tag byte is ABRIDGED
// (bit p set: physical register p is in use), whose TOP is TOP and whose
// eight 16-byte register slots start at ST_SLOTS (slot i holds st(i)).
unsigned i387_full_tag_word(unsigned abridged, int top, const unsigned char *st_slots);
// The abridged tag byte of the full tag word FULL: bit p set unless the
// tag of p is empty.
unsigned i387_abridged_tag(unsigned full);

// The description "info float" gives after the raw bytes of an 80-bit
// value: " +Inf", " QNaN", the value with " %-+27.19Lg", " Denormal" ...
void i387_print_ext_class(ui_file *file, const unsigned char *raw);

// What "info float" shows: the eight data registers in stack order
// (st[0] is st(0), the register at TOP) and the control registers.
struct i387_float_state {
  unsigned char st[8][10];
  unsigned fctrl, fstat, ftag, fiseg, fioff, foseg, fooff, fop;
};
void i387_print_float_state(ui_file *file, const i387_float_state *state);

// The "info float" display of FRAME (ARGS is not used).
void i387_print_float_info(kivarch *arch, ui_file *file, frame_info *frame, const char *args);

// Conversion between an x87 data register of FRAME and a value of TYPE.
void i387_register_to_value(frame_info *frame, int regnum, type *type, void *buf);
void i387_value_to_register(frame_info *frame, int regnum, type *type, const void *buf);

// Moves register REGNUM (-1: all the image holds) between REGCACHE and an
// FSAVE image.  Supplying with a null image supplies zeros; the SSE
// registers, which FSAVE lacks, are supplied as zeros and mxcsr as its
// reset value.
void i387_supply_fsave(regcache *regcache, int regnum, const void *fsave);
void i387_collect_fsave(const regcache *regcache, int regnum, void *fsave);
// Collects from the live register cache.
void i387_fill_fsave(void *fsave, int regnum);

// The same for an FXSAVE image; the tag word is converted between the
// cache's full form and the image's abridged form.
void i387_supply_fxsave(regcache *regcache, int regnum, const void *fxsave);
void i387_collect_fxsave(const regcache *regcache, int regnum, void *fxsave);
void i387_fill_fxsave(void *fxsave, int regnum);

// Puts the x87 stack into the state after a function returned a value in
// st0: TOP 7, only st0 in use.
void i387_return_value(kivarch *arch, regcache *regcache);

#endif
