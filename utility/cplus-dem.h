// Demangling entry point: style selection, the options word, the Ada
// decoder, the operator-name routines and the older C++ mangling schemes.
// Every returned text is malloc'd; the caller frees it with free.
#ifndef UTILITY_CPLUS_DEM_H
#define UTILITY_CPLUS_DEM_H

#include <cstddef>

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

// Lookups by demangled name without demangling every name.  A search
// compares demangled names with NAME ignoring white space, letting a
// parameter list follow NAME (the debugger's strcmp_iw).  For the names
// cplus_demangle_clue_applies to, demangled by cplus_demangle with
// DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_RET_DROP in the style in force
// when it applied, the demanglers print the last component of such a name
// as text copied from the mangled name, or as words of their own; so when
// cplus_demangled_name_clue gives a part of NAME, every such name whose
// demangled form matches NAME holds that part as it stands, and a name that
// does not hold it need not be demangled to know it does not match.
//
// Whether the LEN bytes at MANGLED are such a name: a new-ABI name ("_Z")
// holding no white space and no vendor qualifier ('U' and a digit, whose
// word the printer joins to a type by a blank), in the auto or vel-v3
// style (where an old-scheme decoding of a "_Z" name the new-ABI demangler
// refuses keeps the name's text too).  The demangled form of such a name
// never begins with a sign ('-' or '+'), as an Objective-C method's does.
bool cplus_demangle_clue_applies(const char *mangled, size_t len);
// Whether the style in force is one of those.
bool cplus_demangle_clue_style_applies();
// The last component of NAME (after its last "::"), or null when NAME is
// not a name every match of which is known to hold it: NAME has characters
// other than letters, digits, '_' and the "::" between components (a
// component before the last may be "(anonymous namespace)"); or it
// begins as the demanglers' special names do ("vtable for ...", "guard
// variable for ..."), or names an operator; or its last component begins
// with a digit (a literal), holds "_Z" after its start (an old-scheme
// result type before a name), or ends in one of the words the printer
// writes after a blank (a qualifier, a built-in type, "std::string",
// "string literal").
const char *cplus_demangled_name_clue(const char *name);
// Calls ADD (CLOSURE, TEXT, LEN) for texts of the LEN bytes at MANGLED (a
// name cplus_demangle_clue_applies to) among which is the clue of every
// name its demangled form matches: the last component a demangler prints
// is a source name's text, "<length><text>" (never beginning with a digit:
// every end of every run of digits is taken for a length), or, in the old
// schemes, the text before a "__".  Others are given too.  With ONLY_Z,
// only the texts that begin "_Z" (the clues of mangled names).
void cplus_demangled_clue_texts(const char *mangled, size_t len, bool only_z,
                                void (*add)(void *closure, const char *text, size_t len),
                                void *closure);

// A name looked up among demangled names, prepared once for many mangled
// names: its clue (or null) and its components.
constexpr int CPLUS_LOOKUP_PARTS = 32;
struct cplus_lookup_name {
  const char *clue;
  int nparts; // 0: too many to compare
  const char *part[CPLUS_LOOKUP_PARTS];
  size_t part_len[CPLUS_LOOKUP_PARTS];
};
void cplus_prepare_lookup_name(const char *name, cplus_lookup_name *out);
// False only when the demangled form of MANGLED (a name
// cplus_demangle_clue_applies to) cannot be one that strcmp_iw calls equal
// to NAME: a special name's, or one whose components (a nested or unscoped
// name of source names, or a local name's function) show in the mangled
// name and differ from NAME's, or are followed by template arguments.
// True for every NAME without a clue.
bool cplus_demangled_name_may_match(const char *mangled, const cplus_lookup_name *name);

// The last component of a demangled name as the partial symbols' leads
// take it: the text after the last "::" before the name's first '(' (and
// before a '<' after it), found from the mangled name without demangling.
struct cplus_mangled_lead {
  bool none;          // that text is empty: the name has no lead
  const char *prefix; // "", or a destructor's "~", or an operator's "operator"
  const char *text;   // then the LEN bytes at TEXT
  size_t len;
};
// Fills LEAD for the LEN bytes at MANGLED (a name cplus_demangle_clue_applies
// to) from the lead of its form demangled with DEMANGLE_PARAMS |
// DEMANGLE_ANSI | DEMANGLE_RET_DROP, when the name has a shape whose lead
// is plain to see: a nested or unscoped name (in "std" or not) whose last
// component is a source name, a constructor, a destructor or an operator
// (not a conversion), and whose
// template arguments print no '(' (types made of built-in types, names,
// pointers, references, qualifiers, arrays and integer literals).  False
// for every other shape (conversions, ABI tags on the last component, local
// names, lambdas, special names, ...), which the caller demangles.
bool cplus_mangled_name_lead(const char *mangled, size_t len, cplus_mangled_lead *lead);

// The Ada decoder behind the "vosk" style.
char *vosk_demangle(const char *mangled, int options);

#endif
