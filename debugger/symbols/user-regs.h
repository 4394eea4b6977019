// User registers: names that resolve to a value computed in a frame
// rather than to a register of the architecture ($pc, $sp, $fp, $ps and
// whatever an architecture adds).  User register n of an architecture has
// the number raw + pseudo register count + n.
#ifndef DEBUGGER_USER_REGS_H
#define DEBUGGER_USER_REGS_H

struct kivarch;
struct frame_info;
struct value;

typedef value *user_reg_read_ftype(frame_info *frame);

// Appends to the registers every architecture gets (those whose data is
// built afterwards).
void user_reg_add_builtin(const char *name, user_reg_read_ftype *read);
// Appends to ARCH's own list; usable while ARCH is being built.
void user_reg_add(kivarch *arch, const char *name, user_reg_read_ftype *read);

// The number of the register or user register whose name is the first LEN
// characters of NAME (LEN negative: all of it), or -1.  A register of the
// architecture hides a user register of the same name.
int user_reg_map_name_to_regnum(kivarch *arch, const char *name, int len);
// The name of REGNUM, or null.
const char *user_reg_map_regnum_to_name(kivarch *arch, int regnum);
// The value of user register REGNUM in FRAME.
value *value_of_user_reg(int regnum, frame_info *frame);

// The architecture of a frame; the frame code installs it (until then,
// the current architecture).
extern kivarch *(*user_reg_frame_arch)(frame_info *frame);

void _initialize_user_regs(void);

#endif
