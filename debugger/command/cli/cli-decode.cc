// The command table: creating, removing and looking up entries, help,
// apropos, deprecation warnings and command-name completion.

#include "debugger/command/cli/cli-decode.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/command/completer.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "utility/concat.h"
#include "utility/objalloc.h"
#include "utility/xstrdup.h"

// Builds and searches the debugger's command lists, which are singly linked, kept in byte order of
// name, and nested where an entry owns a sub-list. The add functions all end in add_cmd, which
// places an entry with the help of a per-list array; removal goes through free_entry, which clears
// other entries' links before the memory is reused. Typed text goes through lookup_cmd, which
// descends through prefix commands, follows aliases and raises the errors, and cmd_func then runs
// the entry's routine. An entry without a dispatcher is a help class: it has a name and text but
// cannot be run. Help, apropos and completion walk the same lists.
int (*tui_active_hook)(void);

// The ambiguity marker is the address of an entry nobody can reach.
static cmd_entry ambiguous_marker_entry;
// Compared by address alone. Code that calls lookup_cmd_1 directly has to test for it before using
// the result as a command; lookup_cmd turns it into an error or into the owning prefix command.
cmd_entry *const CMD_LIST_AMBIGUOUS = &ambiguous_marker_entry;

// Every live entry, so that removing one can clear the links that other
// entries (aliases, hooks) keep to it.
static std::vector<cmd_entry *> &all_entries()
{
  // A local static is built on first use, so entries can be registered while other files' globals
  // are still being initialised. The order of the elements means nothing, because forget_entry
  // fills a gap with the last one.
  static std::vector<cmd_entry *> entries;
  return entries;
}

static void do_cfunc(cmd_entry *c, char *args, int from_tty)
{
  c->handler.plain(args, from_tty);
}

static void do_sfunc(cmd_entry *c, char *args, int from_tty)
{
  // The routine also receives the entry itself, so one routine can serve many settings and tell
  // them apart.
  c->handler.setshow(args, from_tty, c);
}

void set_cmd_cfunc(cmd_entry *c, cmd_cfunc_ftype *fun)
{
  // The dispatcher records which kind of routine the handler holds, so the two are set together. A
  // null routine leaves a null dispatcher, which turns the entry into a help class for lookup,
  // help and completion.
  c->dispatcher = fun == nullptr ? nullptr : do_cfunc;
  c->handler.plain = fun;
}

void set_cmd_sfunc(cmd_entry *c, cmd_sfunc_ftype *fun)
{
  c->dispatcher = fun == nullptr ? nullptr : do_sfunc;
  c->handler.setshow = fun;
}

int cmd_cfunc_eq(cmd_entry *c, cmd_cfunc_ftype *fun)
{
  // The dispatcher is tested first, so a set/show routine is not taken for a plain one. A help
  // class compares unequal even to a null FUN, since its dispatcher is null.
  return c->dispatcher == do_cfunc && c->handler.plain == fun;
}

void set_cmd_context(cmd_entry *c, void *context)
{
  c->context = context;
}

void *get_cmd_context(cmd_entry *c)
{
  return c->context;
}

int cmd_type(cmd_entry *c)
{
  return c->type;
}

void set_cmd_completer(cmd_entry *c, completer_ftype *completer)
{
  c->completer = completer;
}

// Two flags are set because they end differently: deprecated_cmd_warning clears
// CMD_DEPRECATED_WARN after the first warning, while CMD_DEPRECATED stays and shapes the wording.
// The replacement text is kept by pointer, so it must outlive the entry; null makes the warning
// say that no alternative is known.
cmd_entry *deprecate_cmd(cmd_entry *c, const char *replacement)
{
  c->flags |= CMD_DEPRECATED | CMD_DEPRECATED_WARN;
  c->replacement = replacement;
  return c;
}

int cmd_func_p(cmd_entry *c)
{
  return c->dispatcher != nullptr;
}

void cmd_func(cmd_entry *c, char *args, int from_tty)
{
  // A help class has no dispatcher to call, so running one raises an error here.
  if (!cmd_func_p(c))
    error("Invalid command");
  c->dispatcher(c, args, from_tty);
}

void not_just_help_class_command(char *, int)
{
}

/* ---------------------------------------------------------------- */
/* Creating and removing entries.                                   */

static void free_entry(cmd_entry *c);

// Entries come from the project's pool allocator: start-up makes some 600
// of them and seldom frees one, so an allocation and a header each would
// be wasted.  A freed entry waits, linked through its next field, for the
// next one.
static cmd_entry *spare_entries;

static cmd_entry *new_entry()
{
  // Spare entries are used before the pool. The next field has to be read before the entry is
  // constructed again, because construction overwrites it.
  cmd_entry *c = spare_entries;
  if (c != nullptr) {
    spare_entries = c->next;
  } else {
    // Created on the first call and kept for the rest of the run; entries are handed back to the
    // spare list, not to the pool.
    static objalloc *pool = objalloc_create();
    c = static_cast<cmd_entry *>(pool != nullptr ? objalloc_alloc(pool, sizeof(cmd_entry))
                                                 : nullptr);
    if (c == nullptr)
      internal_error(__FILE__, __LINE__, "out of memory");
  }
  // Constructing in place resets the fields, so a reused entry carries nothing over from the
  // command it held before.
  return new (c) cmd_entry();
}

static void release_entry(cmd_entry *c)
{
  // No destructor is run on a released entry, and the next use constructs over it. A member that
  // needed destruction would leak, so the build stops if one is added.
  static_assert(std::is_trivially_destructible_v<cmd_entry>);
  // This overwrites the link to the following entry, so C must already be out of its command list
  // when it arrives here.
  c->next = spare_entries;
  spare_entries = c;
}

// A list is linked in byte order of its names.  Start-up adds some 600
// entries to a few dozen lists, and walking a list to each insertion point
// took most of the start-up's string comparisons; so each list add_cmd has
// seen also keeps its entries in an array, in the list's order, where the
// insertion point is found by halving.  An array is rebuilt from its list
// when the list no longer starts where the array does (its owner reset the
// head), and a freed entry leaves every array (forget_entry).
static std::unordered_map<cmd_entry **, std::vector<cmd_entry *>> &list_orders()
{
  static std::unordered_map<cmd_entry **, std::vector<cmd_entry *>> orders;
  return orders;
}

static std::vector<cmd_entry *> &order_of(cmd_entry **list)
{
  std::vector<cmd_entry *> &order = list_orders()[list];
  cmd_entry *first = order.empty() ? nullptr : order.front();
  // Comparing the first entries is the whole staleness test. A list that is reset or restored to
  // another head is noticed; an entry linked in further down by other code would not be, so
  // insertions have to go through add_cmd. A list not seen before starts with an empty array and
  // is filled here if it already has entries.
  if (first != *list) {
    order.clear();
    for (cmd_entry *c = *list; c != nullptr; c = c->next)
      order.push_back(c);
  }
  return order;
}

// The index of the first entry of ORDER whose name is not below NAME.
static size_t insertion_point(const std::vector<cmd_entry *> &order, const char *name)
{
  // With "delete", "disable" and "down" in the array, "disable" gives 1, its own place, and
  // "display" gives 2, the place before "down". A name above them all gives the size.
  auto at = std::lower_bound(order.begin(), order.end(), name,
                             [](cmd_entry *c, const char *n) { return strcmp(c->name, n) < 0; });
  return static_cast<size_t>(at - order.begin());
}

// The link that points at ORDER[AT] in LIST (or at the end for AT == size).
static cmd_entry *&link_before(cmd_entry **list, std::vector<cmd_entry *> &order, size_t at)
{
  return at == 0 ? *list : order[at - 1]->next;
}

// Takes C out of the arrays; every entry an array holds is alive.
static void forget_order(cmd_entry *c)
{
  // An entry does not know which list it is in, so each array is searched. Halving finds the first
  // entry of the same name, and the address decides, since another list may hold a different
  // command of that name. C's name must still be readable here.
  for (auto &entry : list_orders()) {
    std::vector<cmd_entry *> &order = entry.second;
    size_t at = insertion_point(order, c->name);
    while (at < order.size() && strcmp(order[at]->name, c->name) == 0) {
      if (order[at] == c)
        order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
      else
        at++;
    }
  }
}

cmd_entry *add_cmd(const char *name, int theclass, cmd_cfunc_ftype *fun, const char *doc,
                   cmd_entry **list)
{
  // An earlier entry of the same name is dropped.
  std::vector<cmd_entry *> &order = order_of(list);
  // NAME and DOC are stored as pointers, not copied, so both must live as long as the entry; DOC
  // is freed with it only when doc_allocated is set afterwards.
  size_t at = insertion_point(order, name);
  if (at < order.size() && strcmp(order[at]->name, name) == 0) {
    cmd_entry *old = order[at];
    // The old entry is unlinked before it is freed, because releasing it overwrites its next
    // field. Freeing also erases it from ORDER at this same index, so AT is still the insertion
    // point afterwards and link_before below reads a live neighbour.
    link_before(list, order, at) = old->next;
    free_entry(old);
  }

  cmd_entry *c = new_entry();
  c->name = name;
  c->cmd_class = theclass;
  set_cmd_cfunc(c, fun);
  c->doc = doc;
  c->completer = symbol_completer;
  c->type = not_set_cmd;
  all_entries().push_back(c);
  cmd_entry *&link = link_before(list, order, at);
  c->next = link;
  link = c;
  // List and array have to change together: link_before finds the predecessor through the array,
  // so a missing element would put a later entry in the wrong place.
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), c);
  return c;
}

// Drops every link another entry keeps to C before C is freed.
static void forget_entry(cmd_entry *c)
{
  forget_order(c);
  // Hooks are linked in both directions. These four steps cut the far ends of C's own links; the
  // scan below also catches entries that point at C without C pointing back.
  if (c->hookee_pre != nullptr)
    c->hookee_pre->hook_pre = nullptr;
  if (c->hookee_post != nullptr)
    c->hookee_post->hook_post = nullptr;
  if (c->hook_pre != nullptr)
    c->hook_pre->hookee_pre = nullptr;
  if (c->hook_post != nullptr)
    c->hook_post->hookee_post = nullptr;

  std::vector<cmd_entry *> &entries = all_entries();
  for (size_t i = 0; i < entries.size();) {
    cmd_entry *other = entries[i];
    if (other == c) {
      // The last element takes the free place and the index stays put, so the moved entry is
      // examined in the next round. When C is itself the last, it is copied onto itself and then
      // dropped.
      entries[i] = entries.back();
      entries.pop_back();
      continue;
    }
    // An alias of a removed command keeps running the routine it copied
    // but no longer refers to the freed entry.
    if (other->aliased == c)
      other->aliased = nullptr;
    if (other->hook_pre == c)
      other->hook_pre = nullptr;
    if (other->hook_post == c)
      other->hook_post = nullptr;
    if (other->hookee_pre == c)
      other->hookee_pre = nullptr;
    if (other->hookee_post == c)
      other->hookee_post = nullptr;
    i++;
  }
}

static void free_entry(cmd_entry *c)
{
  // The links go first because forget_order still reads C's name. The texts follow, freed just
  // when the entry owns them, and release_entry comes last since it makes the memory available to
  // the next add_cmd.
  forget_entry(c);
  if (c->doc_allocated)
    xfree(const_cast<char *>(c->doc));
  if (c->flags & CMD_OWNS_REPLACEMENT)
    xfree(const_cast<char *>(c->replacement));
  release_entry(c);
}

void delete_cmd(const char *name, cmd_entry **list)
{
  // LINK is the address of the pointer that leads to the current entry, so the head needs no
  // special case. After a removal it stays where it is and already points at the next candidate. A
  // name that is not in the list changes nothing.
  cmd_entry **link = list;
  while (*link != nullptr) {
    cmd_entry *c = *link;
    if (strcmp(c->name, name) == 0) {
      *link = c->next;
      free_entry(c);
    } else
      link = &c->next;
  }
}

cmd_entry *add_com(const char *name, int theclass, cmd_cfunc_ftype *fun, const char *doc)
{
  return add_cmd(name, theclass, fun, doc, &cmdlist);
}

cmd_entry *add_info(const char *name, cmd_cfunc_ftype *fun, const char *doc)
{
  return add_cmd(name, no_class, fun, doc, &infolist);
}

cmd_entry *add_prefix_cmd(const char *name, int theclass, cmd_cfunc_ftype *fun, const char *doc,
                          cmd_entry **sub_list, const char *prefix_name, int allow_unknown,
                          cmd_entry **list)
{
  cmd_entry *c = add_cmd(name, theclass, fun, doc, list);
  // The address of the sub-list's head is stored, not its present value, so commands added to the
  // sub-list later are found too. The prefix name is expected to end in a blank, as in "info ":
  // help prints the sub-command right after it, and the error texts cut its last character.
  c->sub_list = sub_list;
  c->prefix_name = prefix_name;
  c->allow_unknown = allow_unknown;
  return c;
}

cmd_entry *add_abbrev_prefix_cmd(const char *name, int theclass, cmd_cfunc_ftype *fun,
                                 const char *doc, cmd_entry **sub_list, const char *prefix_name,
                                 int allow_unknown, cmd_entry **list)
{
  cmd_entry *c =
      add_prefix_cmd(name, theclass, fun, doc, sub_list, prefix_name, allow_unknown, list);
  // The flag keeps the entry out of help listings and completion. Lookup does not test it, so the
  // name still works when typed.
  c->abbrev_flag = 1;
  return c;
}

cmd_entry *add_alias_cmd(const char *name, const char *oldname, int theclass, int abbrev_flag,
                         cmd_entry **list)
{
  std::string scratch(oldname);
  char *cursor = scratch.data();
  // The lookup moves its cursor, hence the scratch copy. It follows aliases, so an alias of an
  // alias is tied to the command behind it. Help classes are ignored, and an ambiguous OLDNAME
  // raises an error instead of picking one.
  cmd_entry *old = lookup_cmd(&cursor, *list, "", 1, 1);
  if (old == nullptr) {
    // Without a target, an existing entry called NAME is removed as well, so the name does not
    // keep an earlier meaning. Callers have to expect null.
    delete_cmd(name, list);
    return nullptr;
  }

  cmd_entry *c = add_cmd(name, theclass, nullptr, old->doc, list);
  // The routine and the prefix data are copied, so the alias can be run, listed and completed on
  // its own, and goes on working after the target is removed. Lookup prefers the target while the
  // aliased link is set.
  c->dispatcher = old->dispatcher;
  c->handler = old->handler;
  c->sub_list = old->sub_list;
  c->prefix_name = old->prefix_name;
  c->allow_unknown = old->allow_unknown;
  c->abbrev_flag = abbrev_flag;
  c->aliased = old;
  return c;
}

cmd_entry *add_com_alias(const char *name, const char *oldname, int theclass, int abbrev_flag)
{
  return add_alias_cmd(name, oldname, theclass, abbrev_flag, &cmdlist);
}

cmd_entry *add_info_alias(const char *name, const char *oldname, int abbrev_flag)
{
  return add_alias_cmd(name, oldname, 0, abbrev_flag, &infolist);
}

// The set/show routine of an entry that wants no reaction of its own.
static void empty_sfunc(char *, int, cmd_entry *)
{
}

cmd_entry *add_set_or_show_cmd(const char *name, int type, int theclass, int var_type, void *var,
                               const char *doc, cmd_entry **list)
{
  if (type != set_cmd && type != show_cmd)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "add_set_or_show_cmd",
                   "type == set_cmd || type == show_cmd");
  cmd_entry *c = add_cmd(name, theclass, nullptr, doc, list);
  c->type = type;
  c->var = var;
  c->var_type = var_type;
  // The empty routine gives the entry a dispatcher. Without one it would count as a help class,
  // and lookups that ignore help classes would skip it. Callers replace the routine later if they
  // want a reaction.
  set_cmd_sfunc(c, empty_sfunc);
  return c;
}

cmd_entry *add_set_cmd(const char *name, int theclass, int var_type, void *var, const char *doc,
                       cmd_entry **list)
{
  return add_set_or_show_cmd(name, set_cmd, theclass, var_type, var, doc, list);
}

cmd_entry *add_set_enum_cmd(const char *name, int theclass, const char *const *enumlist,
                            const char **var, const char *doc, cmd_entry **list)
{
  cmd_entry *c = add_set_cmd(name, theclass, var_enum, var, doc, list);
  // The array is kept by pointer and must end in null, which is where complete_on_enum stops.
  c->enums = enumlist;
  return c;
}

cmd_entry *deprecated_add_show_from_set(cmd_entry *setcmd, cmd_entry **list)
{
  static const char setstring[] = "Set ";
  // The show text is derived from the set text, so the four bytes "Set " must open it; anything
  // else, or no text at all, is an internal error.
  if (setcmd->doc == nullptr || strncmp(setcmd->doc, setstring, sizeof(setstring) - 1) != 0)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "deprecated_add_show_from_set",
                   "strncmp (setcmd->doc, setstring, sizeof (setstring) - 1) == 0");
  // "Set the width." becomes "Show the width.": the size of the literal less its null byte is 4,
  // so the copy starts at "the". The string is fresh, and doc_allocated below hands it to the new
  // entry to free.
  char *doc = concat("Show ", setcmd->doc + sizeof(setstring) - 1, nullptr);
  cmd_entry *c = add_set_or_show_cmd(setcmd->name, show_cmd, setcmd->cmd_class, setcmd->var_type,
                                     setcmd->var, doc, list);
  c->doc_allocated = true;
  return c;
}

static const char *const boolean_enums[] = {"on", "off", nullptr};
static const char *const auto_boolean_enums[] = {"on", "off", "auto", nullptr};

// The shared body of the add_setshow family.
static void add_setshow_cmd_full(const char *name, int theclass, int var_type, void *var,
                                 const char *set_doc, const char *show_doc, const char *help_doc,
                                 cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                                 cmd_entry **set_list, cmd_entry **show_list,
                                 const char *const *enums)
{
  char *full_set_doc;
  char *full_show_doc;
  // The set and show entries get separate strings even when there is no help text to append,
  // because each entry frees its own when it is removed. With help text, the one-line summary
  // comes first and the help follows on the next line.
  if (help_doc != nullptr) {
    full_set_doc = concat(set_doc, "\n", help_doc, nullptr);
    full_show_doc = concat(show_doc, "\n", help_doc, nullptr);
  } else {
    full_set_doc = xstrdup(set_doc);
    full_show_doc = xstrdup(show_doc);
  }

  cmd_entry *set = add_set_cmd(name, theclass, var_type, var, full_set_doc, set_list);
  set->doc_allocated = true;
  set->enums = enums;
  // A null routine leaves the empty one from add_set_or_show_cmd in place. Passing the null on
  // would clear the dispatcher and turn the setting into a help class.
  if (set_func != nullptr)
    set_cmd_sfunc(set, set_func);

  cmd_entry *show =
      add_set_or_show_cmd(name, show_cmd, theclass, var_type, var, full_show_doc, show_list);
  show->doc_allocated = true;
  if (show_func != nullptr)
    set_cmd_sfunc(show, show_func);
}

// Like the rest of this family, it registers a set and a show entry over one variable and ignores
// the unnamed string argument. VAR is kept by address, so it must outlive both entries.
void add_setshow_boolean_cmd(const char *name, int theclass, int *var, const char *set_doc,
                             const char *show_doc, const char *help_doc, const char *,
                             cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                             cmd_entry **set_list, cmd_entry **show_list)
{
  add_setshow_cmd_full(name, theclass, var_boolean, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, boolean_enums);
}

void add_setshow_auto_boolean_cmd(const char *name, int theclass, enum auto_boolean *var,
                                  const char *set_doc, const char *show_doc, const char *help_doc,
                                  const char *, cmd_sfunc_ftype *set_func,
                                  cmd_sfunc_ftype *show_func, cmd_entry **set_list,
                                  cmd_entry **show_list)
{
  add_setshow_cmd_full(name, theclass, var_auto_boolean, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, auto_boolean_enums);
}

void add_setshow_uinteger_cmd(const char *name, int theclass, unsigned int *var,
                              const char *set_doc, const char *show_doc, const char *help_doc,
                              const char *, cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                              cmd_entry **set_list, cmd_entry **show_list)
{
  add_setshow_cmd_full(name, theclass, var_uinteger, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, nullptr);
}

void add_setshow_zinteger_cmd(const char *name, int theclass, int *var, const char *set_doc,
                              const char *show_doc, const char *help_doc, const char *,
                              cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                              cmd_entry **set_list, cmd_entry **show_list)
{
  add_setshow_cmd_full(name, theclass, var_zinteger, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, nullptr);
}

void add_setshow_string_cmd(const char *name, int theclass, char **var, const char *set_doc,
                            const char *show_doc, const char *help_doc, const char *,
                            cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                            cmd_entry **set_list, cmd_entry **show_list)
{
  add_setshow_cmd_full(name, theclass, var_string, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, nullptr);
}

void add_setshow_filename_cmd(const char *name, int theclass, char **var, const char *set_doc,
                              const char *show_doc, const char *help_doc, const char *,
                              cmd_sfunc_ftype *set_func, cmd_sfunc_ftype *show_func,
                              cmd_entry **set_list, cmd_entry **show_list)
{
  add_setshow_cmd_full(name, theclass, var_filename, var, set_doc, show_doc, help_doc, set_func,
                       show_func, set_list, show_list, nullptr);
}

/* ---------------------------------------------------------------- */
/* Looking up.                                                      */

// Whether C may appear in a command word.
static int command_word_char(int c)
{
  // The character must come in as an unsigned char value, as command_word_length passes it,
  // because isalnum is undefined for other negative values than EOF. The further characters below
  // are accepted just while the text UI is active or the XDB commands are on.
  if (isalnum(c) || c == '-' || c == '_')
    return 1;
  if (tui_active_hook != nullptr && tui_active_hook() &&
      (c == '+' || c == '<' || c == '>' || c == '$'))
    return 1;
  if (xdb_commands && (c == '!' || c == '/' || c == '?'))
    return 1;
  return 0;
}

static size_t command_word_length(const char *p)
{
  size_t len = 0;
  while (p[len] != '\0' && command_word_char((unsigned char)p[len]))
    len++;
  return len;
}

// The entries whose names begin with the LEN bytes of TEXT; an exact match
// wins at once.  *NFOUND receives the count, the result is the last match.
// The names that begin with TEXT stand together in the list's byte order,
// so the walk ends at the first name above them.
static cmd_entry *find_command_in_list(const char *text, size_t len, cmd_entry *list,
                                       int ignore_help_classes, int *nfound)
{
  cmd_entry *found = nullptr;
  *nfound = 0;
  // The early exits rely on the byte order that add_cmd keeps; strcmp and strncmp compare as
  // unsigned char, so the first bytes are compared that way too.
  const unsigned char first = len > 0 ? static_cast<unsigned char>(text[0]) : 0;
  for (cmd_entry *c = list; c != nullptr; c = c->next) {
    // The first bytes settle most of the walk without a call.
    if (len > 0) {
      unsigned char name_first = static_cast<unsigned char>(c->name[0]);
      if (name_first < first)
        continue;
      if (name_first > first)
        break;
    }
    int order = strncmp(text, c->name, len);
    // TEXT is below this name and so below the ones after it. Looking for "de", the walk passes
    // "delete" and stops at "disable".
    if (order < 0)
      break;
    if (order != 0)
      continue;
    if (ignore_help_classes && c->dispatcher == nullptr)
      continue;
    found = c;
    (*nfound)++;
    // The name is no longer than TEXT, so it is an exact match, and the count is put back to one:
    // a command "s" is found by "s" although "set" and "step" begin with it as well.
    if (c->name[len] == '\0') {
      *nfound = 1;
      break;
    }
  }
  return found;
}

// Finds the word of LEN bytes at TEXT, retrying in lower case.
static cmd_entry *find_word(const char *text, size_t len, cmd_entry *list, int ignore_help_classes,
                            int *nfound)
{
  std::string word(text, len);
  cmd_entry *found = find_command_in_list(word.c_str(), len, list, ignore_help_classes, nfound);
  // The retry happens just when nothing matched as typed, so "BREAK" finds "break", while a
  // command with capitals in its name is still reached by its own spelling. An ambiguous first
  // search is not retried.
  if (*nfound == 0) {
    for (char &ch : word)
      ch = tolower((unsigned char)ch);
    found = find_command_in_list(word.c_str(), len, list, ignore_help_classes, nfound);
  }
  return found;
}

static const char *skip_blanks(const char *p)
{
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

// OWNER is the prefix command whose list is LIST (none at the top); the
// result-list place receives the owner of the list where the command was
// found, which is what completion and error reports work from.  WHOLE is
// the text as it was given at the top, for deprecation warnings.
static cmd_entry *lookup_in_list(char **line, cmd_entry *list, cmd_entry *owner,
                                 cmd_entry **result_list, int ignore_help_classes, char *whole)
{
  char *start = const_cast<char *>(skip_blanks(*line));
  *line = start;
  size_t len = command_word_length(start);
  if (len == 0)
    return nullptr;

  int nfound = 0;
  cmd_entry *found = find_word(start, len, list, ignore_help_classes, &nfound);
  if (nfound == 0)
    return nullptr;
  if (nfound > 1) {
    // Null says for now that the ambiguity is in this list. The calling level, if there is one,
    // replaces it with the prefix command that owns the list.
    if (result_list != nullptr)
      *result_list = nullptr;
    return CMD_LIST_AMBIGUOUS;
  }

  *line = start + len;
  // The warning is given before the alias is replaced by its target, because only the alias
  // carries the flag tested here. The whole text is passed since the warning walks the command
  // again from its first word.
  if (found->aliased != nullptr) {
    if (found->flags & CMD_DEPRECATED_WARN)
      deprecated_cmd_warning(&whole);
    found = found->aliased;
  }

  if (found->sub_list != nullptr) {
    cmd_entry *sub =
        lookup_in_list(line, *found->sub_list, found, result_list, ignore_help_classes, whole);
    // The next word is missing or unknown to the sub-list, so the prefix command itself is the
    // answer. The cursor stands at that word, and lookup_cmd decides by allow_unknown whether it
    // may be an argument.
    if (sub == nullptr) {
      if (result_list != nullptr)
        *result_list = owner;
      return found;
    }
    if (sub == CMD_LIST_AMBIGUOUS) {
      // The innermost level finds null and fills in its prefix; outer levels find it set and leave
      // it. For an ambiguous word after "info", the place ends up holding the "info" entry. It
      // stays null when the very first word was ambiguous.
      if (result_list != nullptr && *result_list == nullptr)
        *result_list = found;
      return sub;
    }
    return sub;
  }

  if (result_list != nullptr)
    *result_list = owner;
  return found;
}

cmd_entry *lookup_cmd_1(char **line, cmd_entry *list, cmd_entry **result_list,
                        int ignore_help_classes)
{
  return lookup_in_list(line, list, nullptr, result_list, ignore_help_classes, *line);
}

[[noreturn]] static void undefined_command_error(const char *text, const char *cmdtype)
{
  size_t len = 0;
  while (text[len] != '\0' && (isalnum((unsigned char)text[len]) || text[len] == '-'))
    len++;
  std::string word(text, len);
  size_t typelen = strlen(cmdtype);
  // CMDTYPE is empty or ends in a blank, which the message uses as a separator and then cuts. With
  // "info " and the word "foo" the text is: Undefined info command: "foo".  Try "help info". With
  // an empty type both insertions vanish.
  error("Undefined %scommand: \"%s\".  Try \"help%s%.*s\".", cmdtype, word.c_str(),
        typelen == 0 ? "" : " ", typelen == 0 ? 0 : (int)(typelen - 1), cmdtype);
}

[[noreturn]] static void ambiguous_command_error(const char *text, const char *cmdtype,
                                                 cmd_entry *list)
{
  size_t wordlen = 0;
  while (text[wordlen] != '\0' && text[wordlen] != ' ' && text[wordlen] != '\t')
    wordlen++;

  std::string candidates;
  for (cmd_entry *c = list; c != nullptr; c = c->next) {
    if (strncmp(text, c->name, wordlen) != 0)
      continue;
    // The six extra bytes leave room for separators and the closing dots. With 85 bytes collected,
    // a name of 9 gives exactly 100 and is no longer taken, so the list ends in ".." instead.
    if (candidates.size() + strlen(c->name) + 6 < 100) {
      if (!candidates.empty())
        candidates += ", ";
      candidates += c->name;
    } else {
      candidates += "..";
      break;
    }
  }
  error("Ambiguous %scommand \"%s\": %s.", cmdtype, text, candidates.c_str());
}

cmd_entry *lookup_cmd(char **line, cmd_entry *list, const char *cmdtype, int allow_unknown,
                      int ignore_help_classes)
{
  cmd_entry *result_list = nullptr;
  cmd_entry *c = lookup_cmd_1(line, list, &result_list, ignore_help_classes);

  if (c == CMD_LIST_AMBIGUOUS) {
    int local_allow_unknown = allow_unknown;
    const char *local_cmdtype = cmdtype;
    cmd_entry *report_list = list;
    // The ambiguity lies in a sub-list, so that prefix command's own rules and names apply instead
    // of the ones the caller gave for the top list.
    if (result_list != nullptr) {
      local_allow_unknown = result_list->allow_unknown;
      local_cmdtype = result_list->prefix_name;
      report_list = *result_list->sub_list;
    }
    // A negative value means that an ambiguous word may be an argument. The result is then the
    // prefix command, with the cursor left at the word, or null when the top list itself was
    // ambiguous.
    if (local_allow_unknown < 0)
      return result_list;
    ambiguous_command_error(*line, local_cmdtype, report_list);
  }

  if (c == nullptr) {
    if (allow_unknown)
      return nullptr;
    undefined_command_error(*line, cmdtype);
  }

  *line = const_cast<char *>(skip_blanks(*line));
  // Text left after a prefix command is an unknown sub-command unless the prefix accepts arguments
  // of its own. The test is for zero, so positive and negative values of allow_unknown both let it
  // through.
  if (c->sub_list != nullptr && **line != '\0' && c->allow_unknown == 0)
    undefined_command_error(*line, c->prefix_name);
  return c;
}

int lookup_cmd_composition(char *text, cmd_entry **alias, cmd_entry **prefix_cmd, cmd_entry **cmd)
{
  *alias = nullptr;
  *prefix_cmd = nullptr;
  *cmd = nullptr;

  cmd_entry *list = cmdlist;
  cmd_entry *prev = nullptr;
  while (true) {
    text = const_cast<char *>(skip_blanks(text));
    size_t len = command_word_length(text);
    // The text ended on a prefix command. The result is 0, although ALIAS and PREFIX_CMD may
    // already be filled in, so callers should use them just when the result is 1.
    if (len == 0)
      return 0;
    int nfound = 0;
    cmd_entry *found = find_word(text, len, list, 1, &nfound);
    if (found == nullptr)
      return 0;
    if (found->aliased != nullptr) {
      *alias = found;
      found = found->aliased;
    }
    *prefix_cmd = prev;
    text += len;
    if (found->sub_list == nullptr) {
      *cmd = found;
      return 1;
    }
    prev = found;
    list = *found->sub_list;
  }
}

void deprecated_cmd_warning(char **text)
{
  cmd_entry *alias = nullptr;
  cmd_entry *prefix_cmd = nullptr;
  cmd_entry *cmd = nullptr;
  if (!lookup_cmd_composition(*text, &alias, &prefix_cmd, &cmd))
    return;
  // CMD can be used here because a result of 1 from the composition sets it. Either flag is
  // enough: the alias may be deprecated, or the command behind it.
  if (!((alias != nullptr && (alias->flags & CMD_DEPRECATED_WARN)) ||
        (cmd->flags & CMD_DEPRECATED_WARN)))
    return;

  bool cmd_deprecated = (cmd->flags & CMD_DEPRECATED) != 0;
  printf_filtered("Warning:");
  // A deprecated alias of a current command reads: 'x', an alias for the command 'y' is
  // deprecated. When the command itself is deprecated the alias just follows in brackets: command
  // 'y' (x) is deprecated. The replacement printed below comes from the one the message blames.
  if (alias != nullptr && !cmd_deprecated)
    printf_filtered(" '%s', an alias for the", alias->name);
  printf_filtered(" command '");
  if (prefix_cmd != nullptr)
    printf_filtered("%s", prefix_cmd->prefix_name);
  printf_filtered("%s", cmd->name);
  if (alias != nullptr && cmd_deprecated)
    printf_filtered("' (%s) is deprecated.\n", alias->name);
  else
    printf_filtered("' is deprecated.\n");

  cmd_entry *advice = (alias != nullptr && !cmd_deprecated) ? alias : cmd;
  if (advice->replacement != nullptr)
    printf_filtered("Use '%s'.\n\n", advice->replacement);
  else
    printf_filtered("No alternative known.\n\n");

  // Clearing the flag on both entries makes this a single warning per deprecation. It happens last
  // because the test above depends on it.
  if (alias != nullptr)
    alias->flags &= ~CMD_DEPRECATED_WARN;
  cmd->flags &= ~CMD_DEPRECATED_WARN;
}

/* ---------------------------------------------------------------- */
/* Help.                                                            */

void print_doc_line(ui_file *, const char *doc)
{
  // One buffer reused between calls; it only grows.
  static std::string line;
  if (doc == nullptr)
    doc = "";
  // The summary ends at the first newline, full stop or comma, whichever comes first: "Set width,
  // in columns." gives "Set width". A text without any of them is printed whole.
  size_t len = strcspn(doc, "\n.,");
  line.assign(doc, len);
  if (!line.empty() && islower((unsigned char)line[0]))
    line[0] = toupper((unsigned char)line[0]);
  ui_out_text(uiout, line.c_str());
}

void help_cmd_list(cmd_entry *list, int theclass, const char *prefix, int recurse, ui_file *stream)
{
  for (cmd_entry *c = list; c != nullptr; c = c->next) {
    // An abbreviation is passed over together with its sub-list, since the recursion below is
    // skipped as well.
    if (c->abbrev_flag)
      continue;
    bool selected;
    if (theclass == all_commands)
      selected = true;
    else if (theclass == all_classes)
      selected = c->dispatcher == nullptr;
    else
      selected = c->cmd_class == theclass && c->dispatcher != nullptr;
    if (selected) {
      fprintf_filtered(stream, "%s%s -- ", prefix, c->name);
      print_doc_line(stream, c->doc);
      fputs_filtered("\n", stream);
    }
    // The recursion does not depend on whether the entry itself was selected, so a sub-command of
    // the wanted class is listed even when its prefix belongs to another class.
    if (recurse && c->sub_list != nullptr)
      help_cmd_list(*c->sub_list, theclass, c->prefix_name, recurse, stream);
  }
}

void help_list(cmd_entry *list, const char *cmdtype, int theclass, ui_file *stream)
{
  size_t n = strlen(cmdtype);
  // The last character of CMDTYPE is its blank. For "info " the stem is "info", W1 is " info" and
  // W2 is "info sub", giving "List of info subcommands:" and "help info". An empty type leaves all
  // three empty and the sentences speak of plain commands.
  std::string stem(cmdtype, n == 0 ? 0 : n - 1);
  std::string w1 = n == 0 ? std::string() : " " + stem;
  std::string w2 = n == 0 ? std::string() : stem + " sub";

  if (theclass == all_classes)
    fprintf_filtered(stream, "List of classes of %scommands:\n\n", w2.c_str());
  else
    fprintf_filtered(stream, "List of %scommands:\n\n", w2.c_str());

  // Recursion is on for class numbers from zero up, so listing a class also reaches matching
  // sub-commands.
  help_cmd_list(list, theclass, cmdtype, theclass >= 0, stream);

  if (theclass == all_classes) {
    fprintf_filtered(stream,
                     "\nType \"help%s\" followed by a class name for a "
                     "list of commands in ",
                     w1.c_str());
    wrap_here("");
    fprintf_filtered(stream, "that class.");
  }
  fprintf_filtered(stream, "\nType \"help%s\" followed by %scommand name ", w1.c_str(), w2.c_str());
  wrap_here("");
  fputs_filtered("for ", stream);
  wrap_here("");
  fputs_filtered("full ", stream);
  wrap_here("");
  fputs_filtered("documentation.\n", stream);
  fputs_filtered("Command name abbreviations are allowed if unambiguous.\n", stream);
}

// "help all": every class and every prefix command's sub-commands.
static void help_all(ui_file *stream)
{
  for (cmd_entry *c = cmdlist; c != nullptr; c = c->next) {
    if (c->abbrev_flag)
      continue;
    // The two tests are independent: a prefix command has its sub-commands listed, and an entry
    // without a dispatcher, a help class, has the runnable commands of its class listed. Recursion
    // is off, so a nested prefix shows up as one line.
    if (c->sub_list != nullptr)
      help_cmd_list(*c->sub_list, all_commands, c->prefix_name, 0, stream);
    if (c->dispatcher == nullptr)
      help_cmd_list(cmdlist, c->cmd_class, "", 0, stream);
  }
}

void help_cmd(char *command, ui_file *stream)
{
  if (command == nullptr) {
    help_list(cmdlist, "", all_classes, stream);
    return;
  }
  if (strcmp(command, "all") == 0) {
    help_all(stream);
    return;
  }

  // Help classes are not ignored here, unlike in add_alias_cmd, so a class name is found and its
  // members can be listed. An unknown or ambiguous word raises an error from within the lookup.
  cmd_entry *c = lookup_cmd(&command, cmdlist, "", 0, 0);
  if (c == nullptr)
    return;

  fputs_filtered(c->doc != nullptr ? c->doc : "", stream);
  fputs_filtered("\n", stream);
  if (c->dispatcher != nullptr && c->sub_list == nullptr)
    return;
  fprintf_filtered(stream, "\n");

  if (c->sub_list != nullptr)
    help_list(*c->sub_list, c->prefix_name, all_commands, stream);
  if (c->dispatcher == nullptr)
    help_list(cmdlist, "", c->cmd_class, stream);

  if (c->hook_pre != nullptr || c->hook_post != nullptr)
    fprintf_filtered(stream, "\nThis command has a hook (or hooks) defined:\n");
  if (c->hook_pre != nullptr)
    fprintf_filtered(stream, "\tThis command is run after  : %s (pre hook)\n", c->hook_pre->name);
  if (c->hook_post != nullptr)
    fprintf_filtered(stream, "\tThis command is run before : %s (post hook)\n", c->hook_post->name);
}

static bool regex_matches(struct re_pattern_buffer *regex, const char *text)
{
  int len = (int)strlen(text);
  // re_search returns the position of the match, which may be 0, or a negative value both for no
  // match and for a failure inside the matcher. The pattern has to be compiled beforehand.
  return re_search(regex, text, len, 0, len, nullptr) >= 0;
}

void apropos_cmd(ui_file *stream, cmd_entry *commandlist, struct re_pattern_buffer *regex,
                 const char *prefix)
{
  for (cmd_entry *c = commandlist; c != nullptr; c = c->next) {
    bool hit = c->name != nullptr && regex_matches(regex, c->name);
    // The documentation is searched just when the name did not match, so an entry is printed once
    // however often the pattern occurs.
    if (!hit && c->doc != nullptr)
      hit = regex_matches(regex, c->doc);
    if (hit) {
      fprintf_filtered(stream, "%s%s -- ", prefix, c->name);
      print_doc_line(stream, c->doc);
      fputs_filtered("\n", stream);
    }
    // Sub-commands are searched whether or not their prefix matched, and are printed with the full
    // prefix in front.
    if (c->sub_list != nullptr)
      apropos_cmd(stream, *c->sub_list, regex, c->prefix_name);
  }
}

/* ---------------------------------------------------------------- */
/* Completion.                                                      */

// A fresh copy of NAME placed as the completer of TEXT expects when the
// word being completed starts at WORD.
static char *completion_for(const char *name, const char *text, const char *word)
{
  // TEXT and WORD must point into the same buffer. If they are equal the name fits as it is. With
  // WORD 4 bytes past TEXT, "foo-bar" gives "bar"; with WORD 5 bytes before it, at the start of
  // "info b", "break" gives "info break". The callers have checked that the name begins with TEXT,
  // so the offset stays within the name.
  if (word == text)
    return xstrdup(name);
  if (word > text)
    return xstrdup(name + (word - text));
  std::string s(word, text - word);
  s += name;
  return xstrdup(s.c_str());
}

// Packs the names into a fresh null-terminated array, or null when empty.
static char **completion_array(const std::vector<char *> &names)
{
  if (names.empty())
    return nullptr;
  // The strings are handed over, not copied, so whoever receives the array also has to free what
  // it points to. One extra slot holds the closing null.
  char **result = (char **)xmalloc((names.size() + 1) * sizeof(char *));
  for (size_t i = 0; i < names.size(); i++)
    result[i] = names[i];
  result[names.size()] = nullptr;
  return result;
}

char **complete_on_cmdlist(cmd_entry *list, char *text, char *word)
{
  size_t textlen = strlen(text);
  std::vector<char *> names;
  // Names are compared in their exact case, unlike in find_word. Help classes are left out because
  // they can neither be run nor lead to a sub-list. An empty TEXT offers all remaining names, in
  // the order of the list.
  for (cmd_entry *c = list; c != nullptr; c = c->next)
    if (strncmp(c->name, text, textlen) == 0 && !c->abbrev_flag &&
        (c->dispatcher != nullptr || c->sub_list != nullptr))
      names.push_back(completion_for(c->name, text, word));
  return completion_array(names);
}

char **complete_on_enum(const char *const *enumlist, char *text, char *word)
{
  size_t textlen = strlen(text);
  std::vector<char *> names;
  // A null array is accepted and gives a null result, so settings without a fixed set of values
  // need no check beforehand. Matches keep the order of the array.
  for (size_t i = 0; enumlist != nullptr && enumlist[i] != nullptr; i++)
    if (strncmp(enumlist[i], text, textlen) == 0)
      names.push_back(completion_for(enumlist[i], text, word));
  return completion_array(names);
}
