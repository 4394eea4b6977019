// The older C++ mangling schemes (Vel, Lucid, ARM, HP, EDG): a
// recursive-descent reader that builds the declaration text directly.
#ifndef UTILITY_OLD_DEMANGLE_H
#define UTILITY_OLD_DEMANGLE_H

#include <string>

// One row of the older schemes' operator table: the code in the symbol, the
// text after "operator", and DEMANGLE_ANSI for the short ANSI-style codes.
// The texts are kept inline so that the table holds no pointers for the
// loader to relocate at start-up.
struct old_operator_info {
  char in[14];
  char out[11];
  int flags;
};

extern const old_operator_info old_optable[];
extern const int old_optable_size;
// The three scope-marker characters ('$', '.', '$' at start).
extern char cplus_markers[];

// Decodes MANGLED in the style selected by OPTIONS; malloc'd text or null.
char *old_demangle(const char *mangled, int options);
// Translates an operator-function name ("__pl", "op$assign_pl",
// "type$i", "__opi") into "operator..." text.
bool old_opname_text(const char *name, int options, std::string *out);
// Decodes one type of the older grammar that spans all of TYPE into *OUT.
bool old_demangle_type_text(const char *type, int options, std::string *out);

#endif
