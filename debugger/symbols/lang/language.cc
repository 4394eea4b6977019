// The language table, the current language and the type/range/case
// checks.

#include "debugger/symbols/lang/language.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/command/completer.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/symtab.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "utility/cplus-dem.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Keeps the registered language records and the current language, and derives the type, range and
// case settings from it. A record enters through add_language, and set_language finds it by
// number, makes it current and refreshes the settings that are in auto mode together with their
// texts. The set commands read the typed word from the same text variables that the show side
// prints, so each path through them has to rebuild the text. _initialize_language must run before
// the commands and the per-architecture types can work, and it hooks check_language_change in to
// announce changes after a command.
const language_defn *current_language = &unknown_language_defn;
// The record last announced by language_info or chosen by "set language". check_language_change
// compares it with current_language to notice a switch made elsewhere.
const language_defn *expected_language;
int language_mode = language_mode_auto;

int range_check = range_check_off;
int type_check = type_check_off;
int case_sensitivity = case_sensitive_on;
// In auto mode set_type_range_case overwrites the matching value at each language change; in
// manual mode the user's value stays.
int range_mode = check_mode_auto;
int type_mode = check_mode_auto;
int case_mode = check_mode_auto;

const char lang_frame_mismatch_warn[] = "Warning: the current language does not match this frame.";

// Gives the language number of the selected frame. While it is null, frame_language answers
// language_unknown.
int (*get_frame_language_hook)(void);

// The texts the four settings show.
static char *language_setting_text;
// These texts are both input and output: a set command finds the typed word here and then replaces
// it with the display form. They are heap strings, since replace_text frees the old one.
static char *type_check_text;
static char *range_check_text;
static char *case_sensitivity_text;

// Null until _initialize_language registers it; arch_pair tests for that.
static kivarch_data_key *language_arch_key;

// The registered records in registration order.
static std::vector<const language_defn *> &language_table()
{
  // A local static is built on first use, so a record can be added no matter which file's
  // initializers run first.
  static std::vector<const language_defn *> table;
  return table;
}

static int frame_language(void)
{
  return get_frame_language_hook != nullptr ? get_frame_language_hook() : language_unknown;
}

/* ---------------------------------------------------------------- */
/* The pseudo-languages "unknown", "auto" and "local".              */

static int unk_lang_parse_fails(void)
{
  // Nonzero reports a failed parse; no input is read and no expression is built.
  return 1;
}

static void unk_lang_parse_error(const char *)
{
  error("Attempted to parse an expression with unknown language");
}

static void unk_lang_printchar(int, ui_file *)
{
  error("internal error - unimplemented function unk_lang_printchar called.");
}

static void unk_lang_printstr(ui_file *, const unsigned char *, unsigned int, int, int)
{
  error("internal error - unimplemented function unk_lang_printstr called.");
}

static void unk_lang_emit_char(int, ui_file *, int)
{
  error("internal error - unimplemented function unk_lang_emit_char called.");
}

// error does not return, which is why this function and its neighbours with a result have no
// return statement.
static type *unk_lang_create_fundamental_type(objfile *, int)
{
  error("internal error - unimplemented function unk_lang_create_fundamental_type called.");
}

static void unk_lang_print_type(type *, const char *, ui_file *, int, int)
{
  error("internal error - unimplemented function unk_lang_print_type called.");
}

static int unk_lang_val_print(type *, const unsigned char *, int, CORE_ADDR, ui_file *, int, int,
                              int, int)
{
  error("internal error - unimplemented function unk_lang_val_print called.");
}

static int unk_lang_value_print(value *, ui_file *, int, int)
{
  error("internal error - unimplemented function unk_lang_value_print called.");
}

static CORE_ADDR unk_lang_no_trampoline(CORE_ADDR)
{
  // Zero means "not a trampoline" to skip_language_trampoline, which then asks the next language.
  return 0;
}

static char *unk_lang_demangle_cplus(const char *mangled, int options)
{
  // Symbols of no known language are still tried as C++ names.
  return cplus_demangle(mangled, options);
}

static char *unk_lang_no_class_name(const char *)
{
  return nullptr;
}

static void unk_lang_arch_info(kivarch *arch, language_arch_info *info)
{
  // Room for one zeroed pointer is an empty list that is already null-terminated, so a lookup by
  // name ends at once with no match.
  info->primitive_type_vector = (type **)kivarch_obstack_zalloc(arch, sizeof(type *));
  info->string_char_type = builtin_type(arch)->builtin_char;
}

static const op_print unk_op_print_tab[] = {{"", 0, PREC_NULL, 0}};

// The three records differ only in name and number.  The expression
// descriptor, post-parser and self value come with the expression and
// value modules and are null until then.
#define UNKNOWN_LANGUAGE_RECORD(NAME, NUMBER)                                                      \
  {                                                                                                \
    NAME, NUMBER, nullptr, range_check_off, type_check_off, case_sensitive_on, array_row_major,    \
        nullptr, unk_lang_parse_fails, unk_lang_parse_error, nullptr, unk_lang_printchar,          \
        unk_lang_printstr, unk_lang_emit_char, unk_lang_create_fundamental_type,                   \
        unk_lang_print_type, unk_lang_val_print, unk_lang_value_print, unk_lang_no_trampoline,     \
        nullptr, basic_lookup_symbol_nonlocal, basic_lookup_transparent_type,                      \
        unk_lang_demangle_cplus, unk_lang_no_class_name, unk_op_print_tab, 1, 0, nullptr,          \
        default_word_break_characters, unk_lang_arch_info, LANG_MAGIC                              \
  }

const language_defn unknown_language_defn = UNKNOWN_LANGUAGE_RECORD("unknown", language_unknown);
const language_defn auto_language_defn = UNKNOWN_LANGUAGE_RECORD("auto", language_auto);
// Shares its number with the "auto" record. A lookup by number returns whichever of the two was
// registered first, while a lookup by name tells them apart.
const language_defn local_language_defn = UNKNOWN_LANGUAGE_RECORD("local", language_auto);

/* ---------------------------------------------------------------- */
/* The registry.                                                    */

void add_language(const language_defn *lang)
{
  // The magic number is the last initializer of a record, so a record whose initializers have
  // slipped against the fields is caught here before it gets into the table.
  if (lang->magic != LANG_MAGIC) {
    fprintf_unfiltered(kiv_stderr, "Magic number of %s language struct wrong\n", lang->name);
    internal_error(__FILE__, __LINE__, "failed internal consistency check");
  }
  std::vector<const language_defn *> &table = language_table();
  // Start at four entries and double when full.
  if (table.size() == table.capacity())
    table.reserve(table.empty() ? 4 : table.capacity() * 2);
  table.push_back(lang);
}

// Returns the first match in registration order, or null for a number nobody registered.
const language_defn *language_def(int lang)
{
  for (const language_defn *l : language_table())
    if (l->language == lang)
      return l;
  return nullptr;
}

// The match is exact and case counts, so "Pascal" does not find "pascal". An unmatched name gives
// language_unknown, the same answer as the name "unknown".
int language_enum(const char *name)
{
  for (const language_defn *l : language_table())
    if (strcmp(l->name, name) == 0)
      return l->language;
  return language_unknown;
}

const char *language_str(int lang)
{
  const language_defn *l = language_def(lang);
  return l != nullptr ? l->name : "Unknown";
}

/* ---------------------------------------------------------------- */
/* Setting texts.                                                   */

static void replace_text(char **slot, const char *prefix, const char *word)
{
  // The new text is complete before the old one is freed, so word may even point into the old
  // text. The slot owns the result.
  char *text = xstrprintf("%s%s", prefix, word);
  xfree(*slot);
  *slot = text;
}

static const char *mode_prefix(int mode)
{
  // With the setting in auto mode and the value "off", the text reads "auto; currently off"; in
  // manual mode it is just "off".
  return mode == check_mode_auto ? "auto; currently " : "";
}

static void set_language_text(void)
{
  replace_text(&language_setting_text,
               language_mode == language_mode_auto ? "auto; currently " : "",
               current_language->name);
}

// Turns a check value into its word. The numbers must agree with the positions in check_words,
// through which set_check_setting goes the other way.
static const char *check_word(int value, const char *what)
{
  switch (value) {
  case 0: return "off";
  case 1: return "warn";
  case 2: return "on";
  default: error("Unrecognized %s check setting.", what);
  }
}

static void set_type_text(void)
{
  replace_text(&type_check_text, mode_prefix(type_mode), check_word(type_check, "type"));
}

static void set_range_text(void)
{
  replace_text(&range_check_text, mode_prefix(range_mode), check_word(range_check, "range"));
}

static void set_case_text(void)
{
  const char *word;
  switch (case_sensitivity) {
  case case_sensitive_on: word = "on"; break;
  case case_sensitive_off: word = "off"; break;
  // error leaves the function, so word is set wherever the code below is reached.
  default: error("Unrecognized case-sensitive setting.");
  }
  replace_text(&case_sensitivity_text, mode_prefix(case_mode), word);
}

// Settings that follow the language take the current record's defaults.
static void set_type_range_case(void)
{
  // Only settings in auto mode follow the language. After "set check range on", range_mode is
  // manual and a later language change leaves range_check alone.
  if (range_mode == check_mode_auto)
    range_check = current_language->range_check_default;
  if (type_mode == check_mode_auto)
    type_check = current_language->type_check_default;
  if (case_mode == check_mode_auto)
    case_sensitivity = current_language->case_sensitivity_default;
  // The texts are rebuilt for manual settings as well, which also replaces a word just typed, such
  // as "auto", by its display form.
  set_type_text();
  set_range_text();
  set_case_text();
}

// Makes the language numbered lang current and returns the number of the one before, which a
// caller can use to switch back. The language mode is not touched, so the text may still say
// "auto".
int set_language(int lang)
{
  int prev = current_language->language;
  const language_defn *l = language_def(lang);
  // For an unregistered number nothing changes, neither the record nor the settings nor the texts.
  if (l != nullptr) {
    current_language = l;
    // Must follow the assignment above, as it reads the defaults from current_language.
    set_type_range_case();
    set_language_text();
  }
  return prev;
}

/* ---------------------------------------------------------------- */
/* Commands.                                                        */

static void show_language_command(char *, int, cmd_entry *)
{
  int flang = frame_language();
  // In auto mode no warning is due, since the language is meant to follow the frame. A frame of
  // unknown language gives nothing to compare with.
  if (flang != language_unknown && language_mode == language_mode_manual &&
      flang != current_language->language)
    printf_filtered("%s\n", lang_frame_mismatch_warn);
}

// Runs after the typed word has been stored in language_setting_text. An empty word lists the
// choices, a known name switches, and an unknown one restores the text and raises an error.
static void set_language_command(char *, int, cmd_entry *)
{
  const char *text = language_setting_text != nullptr ? language_setting_text : "";
  if (*text == '\0') {
    printf_unfiltered("The currently understood settings are:\n\n");
    printf_unfiltered("local or auto    Automatic setting based on source file\n");
    for (const language_defn *l : language_table()) {
      // Skips the pseudo-languages, whose numbers do not exceed language_auto; the line above has
      // already covered "local" and "auto".
      if (l->language <= language_auto)
        continue;
      // The name is shown as typed and again with a capital: "pascal" is padded to 16 columns and
      // followed by "Use the Pascal language".
      printf_unfiltered("%-16s Use the %c%s language\n", l->name,
                        toupper((unsigned char)l->name[0]), l->name + 1);
    }
    // Choosing the current language again changes no language but rebuilds the text, which the
    // empty argument had blanked.
    set_language(current_language->language);
    return;
  }

  for (const language_defn *l : language_table()) {
    if (strcmp(l->name, text) != 0)
      continue;
    // True for "local" as well as "auto", as both records carry this number.
    if (l->language == language_auto) {
      language_mode = language_mode_auto;
      int flang = frame_language();
      // Without a known frame language the current one stays in force until something else sets
      // it.
      if (flang != language_unknown)
        set_language(flang);
    } else {
      // Assigns the record that matched by name instead of going through set_language, which would
      // look it up again by number. The mode must be set before set_language_text, which leaves
      // out the "auto" prefix only in manual mode.
      current_language = l;
      language_mode = language_mode_manual;
      set_type_range_case();
      set_language_text();
    }
    // Marks the change as already known, so that check_language_change does not announce what the
    // user has just asked for.
    expected_language = current_language;
    return;
  }

  // A copy is needed because set_language frees the string text points to. The restoring comes
  // before error, which does not return.
  std::string typed = text;
  set_language(current_language->language);
  error("Unknown language `%s'.", typed.c_str());
}

// Warns when the value in force differs from the current language's default. In auto mode the two
// agree after set_type_range_case, so it normally speaks up only for a manual choice.
static void show_type_command(char *, int, cmd_entry *)
{
  if (type_check != current_language->type_check_default)
    printf_unfiltered("Warning: the current type check setting does not match the language.\n");
}

static void show_range_command(char *, int, cmd_entry *)
{
  if (range_check != current_language->range_check_default)
    printf_unfiltered("Warning: the current range check setting does not match the language.\n");
}

static void show_case_command(char *, int, cmd_entry *)
{
  if (case_sensitivity != current_language->case_sensitivity_default)
    printf_unfiltered(
        "Warning: the current case sensitivity setting does not match the language.\n");
}

// One of the three check settings: its value and mode, the words it
// takes, and how its text is rebuilt and shown.
struct check_setting {
  // Pointers to the global variables, so the shared code in set_check_setting changes the setting
  // itself.
  int *value;
  int *mode;
  char **text;
  // The position of a word is the value stored, so the order is part of the meaning.
  const char *const *words; // the word for each value, in value order
  int nwords;
  // A format with one %s, filled with the word the user typed.
  const char *warning;
  void (*set_text)(void);
  cmd_sfunc_ftype *show;
};

// "off" is 0, "warn" 1 and "on" 2, as in check_word and check_report.
static const char *const check_words[] = {"off", "warn", "on"};
// The order differs from check_words: here "on" comes first, so typing "off" stores 1. The
// positions must match the case_sensitive_on and case_sensitive_off constants.
static const char *const case_words[] = {"on", "off"};

static const check_setting type_setting = {&type_check,
                                           &type_mode,
                                           &type_check_text,
                                           check_words,
                                           3,
                                           "Unrecognized type check setting: \"%s\"",
                                           set_type_text,
                                           show_type_command};
static const check_setting range_setting = {&range_check,
                                            &range_mode,
                                            &range_check_text,
                                            check_words,
                                            3,
                                            "Unrecognized range check setting: \"%s\"",
                                            set_range_text,
                                            show_range_command};
// Only two words apply here; "warn" is rejected, while "auto" is accepted for all three settings
// because set_check_setting tests it separately.
static const check_setting case_setting = {&case_sensitivity,
                                           &case_mode,
                                           &case_sensitivity_text,
                                           case_words,
                                           2,
                                           "Unrecognized case-sensitive setting: \"%s\"",
                                           set_case_text,
                                           show_case_command};

// Applies the word found in the setting's text. A listed word sets the value and makes the mode
// manual: for the type check "warn" is at index 1, so type_check becomes 1 and the text reads
// "warn". "auto" hands the setting back to the language, and any other word changes neither value
// nor mode.
static void set_check_setting(const check_setting &s, int from_tty)
{
  const char *text = *s.text != nullptr ? *s.text : "";
  for (int i = 0; i < s.nwords; i++)
    if (strcmp(text, s.words[i]) == 0) {
      *s.value = i;
      *s.mode = check_mode_manual;
      // Needs the mode and value set above, since the text is built from both.
      s.set_text();
      s.show(nullptr, from_tty, nullptr);
      return;
    }
  if (strcmp(text, "auto") == 0) {
    *s.mode = check_mode_auto;
    // Takes the default from the current language and also refreshes the other settings that are
    // in auto mode.
    set_type_range_case();
    return;
  }
  // The warning names the typed text; the message is made before the
  // text is restored.
  std::string typed = text;
  // Unlike error, warning returns, so the text can be put back afterwards. That call frees the
  // typed word, which is why a copy was taken.
  warning(s.warning, typed.c_str());
  s.set_text();
  s.show(nullptr, from_tty, nullptr);
}

static void set_type_command(char *, int from_tty, cmd_entry *)
{
  set_check_setting(type_setting, from_tty);
}

static void set_range_command(char *, int from_tty, cmd_entry *)
{
  set_check_setting(range_setting, from_tty);
}

static void set_case_command(char *, int from_tty, cmd_entry *)
{
  set_check_setting(case_setting, from_tty);
}

// Reached when "set check" is given without a subcommand; it lists the ones there are.
static void set_check(char *, int)
{
  printf_unfiltered("\"set check\" must be followed by the name of a check subcommand.\n");
  help_list(setchecklist, "set check ", -1, kiv_stdout);
}

static void show_check(char *, int from_tty)
{
  cmd_show_list(showchecklist, from_tty, "");
}

// Prints the language and, unless quietly is set, the three check settings with any mismatch
// warnings. With quietly set it says nothing when the language is the one last announced, and just
// the language part otherwise.
void language_info(int quietly)
{
  if (quietly && current_language == expected_language)
    return;
  // Recorded before printing, so a second quiet call with the same language stays silent.
  expected_language = current_language;
  printf_unfiltered("Current language:  %s\n", language_setting_text);
  show_language_command(nullptr, 1, nullptr);
  if (quietly)
    return;
  printf_unfiltered("Type checking:     %s\n", type_check_text);
  show_type_command(nullptr, 1, nullptr);
  printf_unfiltered("Range checking:    %s\n", range_check_text);
  show_range_command(nullptr, 1, nullptr);
  printf_unfiltered("Case sensitivity:  %s\n", case_sensitivity_text);
  show_case_command(nullptr, 1, nullptr);
}

/* ---------------------------------------------------------------- */
/* Checks, truth values, trampolines, demangling.                   */

static void check_report(int check, const char *fmt, va_list args)
{
  // At 0 the message is still printed on the error stream and the caller goes on; at 1 it becomes
  // a warning; at 2 verror raises an error and control does not come back.
  switch (check) {
  case 0:
    vfprintf_filtered(kiv_stderr, fmt, args);
    fprintf_filtered(kiv_stderr, "\n");
    return;
  case 1: vwarning(fmt, args); return;
  case 2: verror(fmt, args);
  default: internal_error(__FILE__, __LINE__, "bad switch");
  }
}

// Reports a failed type check with printf-style arguments. Callers must be ready for it to return,
// which it does unless type_check is 2.
void type_error(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  check_report(type_check, fmt, args);
  va_end(args);
}

void range_error(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  check_report(range_check, fmt, args);
  va_end(args);
}

// The type of the variable-domain symbol NAME when it is a boolean type,
// else FALLBACK.
static type *named_bool_type(const char *name, type *fallback)
{
  symbol *sym = lookup_symbol(name, nullptr, DOMAIN_VAR, nullptr, nullptr);
  // The name alone is not enough: a program variable called "logical" with an integer type must
  // not be taken for the truth type, so the code of its type is tested.
  if (sym != nullptr && SYMBOL_TYPE(sym) != nullptr &&
      TYPE_CODE(SYMBOL_TYPE(sym)) == TYPE_CODE_BOOL)
    return SYMBOL_TYPE(sym);
  return fallback;
}

// Picks the type of a truth value in the current language. The program's own type is preferred: in
// Pascal a symbol "boolean" of boolean type wins over the built-in one. Languages not listed, such
// as C, use int.
type *lang_bool_type(void)
{
  switch (current_language->language) {
  case language_cplus: return named_bool_type("bool", builtin_type_bool);
  case language_pascal: return named_bool_type("boolean", builtin_type_bool);
  // Java's and Fortran's own truth types come with those languages; the
  // built-in boolean stands for them until then.
  case language_java: return named_bool_type("boolean", builtin_type_bool);
  case language_fortran: return named_bool_type("logical", builtin_type_bool);
  default: return builtin_type_int;
  }
}

CORE_ADDR skip_language_trampoline(CORE_ADDR pc)
{
  // Asks the languages in registration order, whatever the current one is, and the first nonzero
  // address wins. A zero result means no language knows pc as a trampoline.
  for (const language_defn *l : language_table())
    if (l->skip_trampoline != nullptr) {
      CORE_ADDR real = l->skip_trampoline(pc);
      if (real != 0)
        return real;
    }
  return 0;
}

// Null stands both for "no demangler" and for a demangler that returned null, so a caller cannot
// tell them apart.
char *language_demangle(const language_defn *lang, const char *mangled, int options)
{
  if (lang != nullptr && lang->demangler != nullptr)
    return lang->demangler(mangled, options);
  return nullptr;
}

char *language_class_name_from_physname(const language_defn *lang, const char *physname)
{
  if (lang != nullptr && lang->class_name_from_physname != nullptr)
    return lang->class_name_from_physname(physname);
  return nullptr;
}

// Fits language_demangle to symbol_demangle_hook, which passes a language number instead of a
// record. An unregistered number gives a null record and so a null result.
static char *demangle_symbol(const char *name, int lang, int options)
{
  return language_demangle(language_def(lang), name, options);
}

/* ---------------------------------------------------------------- */
/* Per-architecture primitive types.                                */

static void *build_language_arch_info(kivarch *arch)
{
  // One zeroed slot for each language number, taken from the architecture's obstack. A language
  // without fill_arch_info keeps null fields, which sends the lookups below to the record's own
  // types.
  auto *pairs =
      (language_arch_info *)kivarch_obstack_zalloc(arch, sizeof(language_arch_info) * nr_languages);
  for (const language_defn *l : language_table())
    if (l->fill_arch_info != nullptr && l->language >= 0 && l->language < nr_languages)
      l->fill_arch_info(arch, &pairs[l->language]);
  return pairs;
}

static const language_arch_info *arch_pair(const language_defn *lang, kivarch *arch)
{
  // Before the language module has registered its data (programs that
  // bring up the types alone) no architecture has pairs.
  if (arch == nullptr || language_arch_key == nullptr || lang->language < 0 ||
      lang->language >= nr_languages)
    return nullptr;
  auto *pairs = (const language_arch_info *)kivarch_data(arch, language_arch_key);
  // Null tells the callers to fall back on the types named in the language record.
  return pairs != nullptr ? &pairs[lang->language] : nullptr;
}

type *language_string_char_type(const language_defn *lang, kivarch *arch)
{
  const language_arch_info *pair = arch_pair(lang, arch);
  if (pair != nullptr && pair->string_char_type != nullptr)
    return pair->string_char_type;
  // The record holds the address of a type variable, not the type, so the variable is read at each
  // call and may be filled in after the record was defined.
  return lang->string_char_type != nullptr ? *lang->string_char_type : nullptr;
}

// Finds a primitive type by exact name. The architecture's list is tried first, then the record's
// builtin_type_vector if there is no such list; null means not found.
type *language_lookup_primitive_type_by_name(const language_defn *lang, kivarch *arch,
                                             const char *name)
{
  const language_arch_info *pair = arch_pair(lang, arch);
  if (pair != nullptr && pair->primitive_type_vector != nullptr) {
    for (type **p = pair->primitive_type_vector; *p != nullptr; p++)
      if (TYPE_NAME(*p) != nullptr && strcmp(TYPE_NAME(*p), name) == 0)
        return *p;
    // A list for the architecture is final: a name missing from it is not searched for in the
    // record's vector.
    return nullptr;
  }
  if (lang->builtin_type_vector == nullptr)
    return nullptr;
  // The entries are addresses of type variables, hence the double dereference. A null entry ends
  // the vector, while a variable that is still null is merely skipped.
  for (type **const *p = lang->builtin_type_vector; *p != nullptr; p++) {
    type *t = **p;
    if (t != nullptr && TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), name) == 0)
      return t;
  }
  return nullptr;
}

/* ---------------------------------------------------------------- */

// Whether the frame-language warning was given since the language last
// changed.
static int language_warned;

// The hook that ran after each command before this module's, which still
// runs first.
static void (*previous_after_command_hook)(void);

// After each command: a command that changed the language in auto mode
// announces the new one.
static void check_language_change(void)
{
  if (previous_after_command_hook != nullptr)
    previous_after_command_hook();
  // Compares records, not numbers. When they differ, language_info stores the new one in
  // expected_language, so one change is announced once.
  if (current_language != expected_language) {
    // In manual mode nothing is printed, and expected_language is left as it is.
    if (language_mode == language_mode_auto)
      language_info(1);
    language_warned = 0;
  }
}

void _initialize_language(void)
{
  // Registers the builder for the per-architecture slots; from here on arch_pair has a key to look
  // them up with.
  language_arch_key = kivarch_data_register_post_init(build_language_arch_info);

  // The command is given the address of language_setting_text, so the typed word lands there
  // before set_language_command reads it.
  cmd_entry *set =
      add_set_cmd("language", class_support, var_string_noescape, &language_setting_text,
                  "Set the current source language.", &setlist);
  cmd_entry *show = deprecated_add_show_from_set(set, &showlist);
  set_cmd_sfunc(set, set_language_command);
  set_cmd_sfunc(show, show_language_command);

  add_prefix_cmd("check", no_class, set_check, "Set the status of the type/range checker.",
                 &setchecklist, "set check ", 0, &setlist);
  // "c" and "ch" are given as explicit aliases, which settles what these short forms mean even if
  // other commands begin with the same letters.
  add_alias_cmd("c", "check", no_class, 1, &setlist);
  add_alias_cmd("ch", "check", no_class, 1, &setlist);
  add_prefix_cmd("check", no_class, show_check, "Show the status of the type/range checker.",
                 &showchecklist, "show check ", 0, &showlist);
  add_alias_cmd("c", "check", no_class, 1, &showlist);
  add_alias_cmd("ch", "check", no_class, 1, &showlist);

  set = add_set_cmd("type", class_support, var_string_noescape, &type_check_text,
                    "Set type checking.  (on/warn/off/auto)", &setchecklist);
  show = deprecated_add_show_from_set(set, &showchecklist);
  set_cmd_sfunc(set, set_type_command);
  set_cmd_sfunc(show, show_type_command);

  set = add_set_cmd("range", class_support, var_string_noescape, &range_check_text,
                    "Set range checking.  (on/warn/off/auto)", &setchecklist);
  show = deprecated_add_show_from_set(set, &showchecklist);
  set_cmd_sfunc(set, set_range_command);
  set_cmd_sfunc(show, show_range_command);

  // This one goes into setlist and not setchecklist, so it is typed "set case-sensitive" without
  // "check".
  set = add_set_cmd("case-sensitive", class_support, var_string_noescape, &case_sensitivity_text,
                    "Set case sensitivity in name search.  (on/off/auto)\nFor Fortran the default "
                    "is off; for other languages the default is on.",
                    &setlist);
  show = deprecated_add_show_from_set(set, &showlist);
  set_cmd_sfunc(set, set_case_command);
  set_cmd_sfunc(show, show_case_command);

  add_language(&unknown_language_defn);
  // "local" is added before "auto", so language_def(language_auto) returns the "local" record and
  // language_str(language_auto) gives "local".
  add_language(&local_language_defn);
  add_language(&auto_language_defn);

  // Heap copies rather than literals, because the first replace_text call frees them.
  language_setting_text = xstrdup("auto");
  range_check_text = xstrdup("auto");
  case_sensitivity_text = xstrdup("auto");
  type_check_text = xstrdup("auto");

  // Must come after the records are added, or the lookup would find nothing. It leaves the "local"
  // record current and the text as "auto; currently local".
  set_language(language_auto);

  symbol_demangle_hook = demangle_symbol;
  // The earlier hook is saved before it is replaced; in the opposite order check_language_change
  // would end up calling itself without end.
  previous_after_command_hook = after_command_hook;
  after_command_hook = check_language_change;
}
