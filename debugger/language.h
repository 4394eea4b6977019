// The language table and the current language.
#ifndef DEBUGGER_LANGUAGE_H
#define DEBUGGER_LANGUAGE_H

enum language {
  language_unknown = 0,
  language_auto = 1,
  language_c = 2,
  language_objc = 3,
  language_cplus = 4,
  language_java = 5,
  language_fortran = 6,
  language_m2 = 7,
  language_asm = 8,
  language_scheme = 9,
  language_pascal = 10,
  language_ada = 11,
  language_minimal = 12
};

enum language_mode_kind { language_mode_auto = 0, language_mode_manual = 1 };

// One source language.
struct language_defn {
  const char *la_name;
  int la_language; // enum language
  // Demangles a linkage name with the demangling option bits; a fresh
  // (malloc'd) text, or null.  Null for a language without a demangler.
  char *(*la_demangle)(const char *mangled, int options);
};

extern const language_defn *current_language;
extern const language_defn *expected_language;
extern int language_mode;

void add_language(const language_defn *lang);
// The record of language number LANG, or null.
const language_defn *language_def(int lang);
// Makes language LANG current; an unknown number changes nothing.
void set_language(int lang);
// Announces the current language and makes it the expected one.
void language_info(int quietly);
// The language's demangling of MANGLED (free() it), or null.
char *language_demangle(const language_defn *lang, const char *mangled, int options);

// The type of the characters of LANG's strings on ARCH: the
// architecture's plain char for the C family.
struct type *language_string_char_type(const language_defn *lang, struct kivarch *arch);

void _initialize_language(void);

#endif
