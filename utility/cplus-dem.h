// Demangling entry point: style selection, the options word, the Ada
// decoder, the operator-name routines and the older C++ mangling schemes.
// Every returned text is malloc'd; the caller frees it with free.
#ifndef UTILITY_CPLUS_DEM_H
#define UTILITY_CPLUS_DEM_H

enum : int {
  DEMANGLE_NO_OPTS = 0,
  DEMANGLE_PARAMS = 0x1,
  DEMANGLE_ANSI = 0x2,
  DEMANGLE_JAVA = 0x4,
  DEMANGLE_VERBOSE = 0x8,
  DEMANGLE_TYPES = 0x10,
  // A function's name without its result type: the symbol tables name a
  // template function's instance "f<int>(int)", not "int f<int>(int)".
  DEMANGLE_RET_DROP = 0x20,

  DEMANGLE_STYLE_AUTO = 0x100,
  DEMANGLE_STYLE_VEL = 0x200,
  DEMANGLE_STYLE_LUCID = 0x400,
  DEMANGLE_STYLE_ARM = 0x800,
  DEMANGLE_STYLE_HP = 0x1000,
  DEMANGLE_STYLE_EDG = 0x2000,
  DEMANGLE_STYLE_VEL_V3 = 0x4000,
  DEMANGLE_STYLE_VOSK = 0x8000,
  DEMANGLE_STYLE_MASK = 0xff04,
};

enum demangling_styles : int {
  no_demangling = -1,
  unknown_demangling = 0,
  auto_demangling = DEMANGLE_STYLE_AUTO,
  vel_demangling = DEMANGLE_STYLE_VEL,
  lucid_demangling = DEMANGLE_STYLE_LUCID,
  arm_demangling = DEMANGLE_STYLE_ARM,
  hp_demangling = DEMANGLE_STYLE_HP,
  edg_demangling = DEMANGLE_STYLE_EDG,
  vel_v3_demangling = DEMANGLE_STYLE_VEL_V3,
  java_demangling = DEMANGLE_JAVA,
  vosk_demangling = DEMANGLE_STYLE_VOSK,
};

struct demangler_engine {
  const char *demangling_style_name;
  demangling_styles demangling_style;
  const char *demangling_style_doc;
};

// The style table, ended by a row with a null name and style 0.
extern const demangler_engine varrick_demanglers[];
extern demangling_styles current_demangling_style;

char *cplus_demangle(const char *mangled, int options);
demangling_styles cplus_demangle_set_style(demangling_styles style);
demangling_styles cplus_demangle_name_to_style(const char *name);
void set_cplus_marker_for_demangling(int ch);

// The most cplus_demangle_opname ever writes, terminator included; a
// translation that would be longer (a conversion to a long type) is refused.
// Callers size their buffer with it.
inline constexpr int DEMANGLE_OPNAME_MAX = 1024;

// Writes "operator..." into RESULT (at least DEMANGLE_OPNAME_MAX bytes) and
// returns 1 when OPNAME is an operator-function name; else 0 with RESULT
// empty.
int cplus_demangle_opname(const char *opname, char *result, int options);
// The table code whose text is OPNAME and whose ANSI flag matches OPTIONS.
const char *cplus_mangle_opname(const char *opname, int options);

// The Ada decoder behind the "vosk" style.
char *vosk_demangle(const char *mangled, int options);

#endif
