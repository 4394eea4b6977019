// The demangle-style setting: which C++ mangling scheme the utility
// library's demangler assumes when a caller names none.
#ifndef DEBUGGER_DEMANGLE_H
#define DEBUGGER_DEMANGLE_H

// The name the demangle-style setting holds (one of the style table's
// names once a style has been applied).
extern const char *current_demangling_style_string;

// Makes NAME (copied) the style setting and applies it: a known name
// selects its style; an unknown one lists the known styles and leaves the
// style that was in force.
void set_demangling_style(const char *name);

// True for the characters that old C++ compilers put into the names they
// generate ('$' and '.'); false for the NUL character.
int is_cplus_marker(int c);

// False when no demangler of the current style can decode NAME, so that
// the common C name costs no demangling attempt: every scheme but "none"
// and the Ada one decodes only names that begin with '_' or hold "__",
// and none a name that holds ':' (a qualified name, never a mangled one).
// True whenever a demangler might accept NAME.
bool demangle_name_may_be_mangled(const char *name);
// Whether a demangler of the current style may decode a name that neither
// begins with '_' nor holds "__" (a plain name), which
// demangle_name_may_be_mangled then lets through.
bool demangle_style_decodes_plain_names(void);

// Registers HOOK to be called just before the style changes (once,
// however often it is registered): names read in the old style may still
// be waiting to be made, and must be made in that style.
void observe_demangling_style_change(void (*hook)(void));
// Calls the registered hooks; for code that changes the style by itself.
void notify_demangling_style_change(void);

void _initialize_demangler(void);

#endif
