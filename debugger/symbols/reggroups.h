// Register groups: which registers "info registers" shows by default,
// which the floating-point and vector listings show, and which are saved
// and restored around a call into the program.  Seven groups are
// predefined; an architecture may list its own.
#ifndef DEBUGGER_REGGROUPS_H
#define DEBUGGER_REGGROUPS_H

struct kivarch;
struct reggroup;

enum reggroup_type { USER_REGGROUP = 0, INTERNAL_REGGROUP = 1 };

extern reggroup *const general_reggroup;
extern reggroup *const float_reggroup;
extern reggroup *const system_reggroup;
extern reggroup *const vector_reggroup;
extern reggroup *const all_reggroup;
extern reggroup *const save_reggroup;
extern reggroup *const restore_reggroup;

// A new group (never freed).
reggroup *reggroup_new(const char *name, enum reggroup_type type);
const char *reggroup_name(const reggroup *group);
enum reggroup_type reggroup_type(const reggroup *group);

// Appends GROUP to ARCH's list; usable while ARCH is being built.
void reggroup_add(kivarch *arch, reggroup *group);
// The group after LAST in ARCH's list (the default list when ARCH added
// none); the first when LAST is null; null after the last or when LAST is
// not in the list.
reggroup *reggroup_next(kivarch *arch, reggroup *last);

// Membership by the generic rules: named registers are in "all"; float
// typed ones in "float", vector typed ones in "vector", the others in
// "general"; raw ones in "save" and "restore"; none in any other group.
int default_register_reggroup_p(kivarch *arch, int regnum, reggroup *group);

void _initialize_reggroup(void);

#endif
