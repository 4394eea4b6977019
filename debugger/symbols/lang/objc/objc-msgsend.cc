// The run time's message-send functions: a stop inside one is resolved to
// the method it will reach by walking the receiver's class chain in the
// program's memory, so that stepping goes on into the method.  Also the
// command print-object.
#include <cstring>
#include <string>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/objc/objc-lang.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

namespace {

// Predicts where an Objective-C message send will arrive. A stop address is matched against a
// table of run-time entry points, whose address ranges are recomputed at each lookup; the matching
// row's resolver takes the receiver and selector from the current frame and searches class records
// read from the program's memory. The answer travels back through new_pc, where 0 means no target,
// and an error raised on the way is caught and becomes "not found". The print-object command
// stands apart: it evaluates an expression and calls a function in the program to describe the
// result.
typedef int (*msgsend_resolver)(CORE_ADDR pc, CORE_ADDR *new_pc);

int objc_resolve_msgsend(CORE_ADDR pc, CORE_ADDR *new_pc);
int objc_resolve_msgsend_stret(CORE_ADDR pc, CORE_ADDR *new_pc);
int objc_resolve_msgsend_super(CORE_ADDR pc, CORE_ADDR *new_pc);
int objc_resolve_msgsend_super_stret(CORE_ADDR pc, CORE_ADDR *new_pc);

// The range is half open, begin up to but not including end. A row left at 0, 0 matches no
// address, and a null stop_at marks a function that is recognised but has no method to step to.
struct objc_methcall {
  const char *name;
  msgsend_resolver stop_at;
  CORE_ADDR begin, end;
};

objc_methcall methcalls[] = {
    {"_objc_msgSend", objc_resolve_msgsend, 0, 0},
    {"_objc_msgSend_stret", objc_resolve_msgsend_stret, 0, 0},
    {"_objc_msgSendSuper", objc_resolve_msgsend_super, 0, 0},
    {"_objc_msgSendSuper_stret", objc_resolve_msgsend_super_stret, 0, 0},
    {"_objc_getClass", nullptr, 0, 0},
    {"_objc_getMetaClass", nullptr, 0, 0},
};
const int nmethcalls = sizeof methcalls / sizeof methcalls[0];

// The objfile whose minimal symbol table holds M.
objfile *msymbol_objfile(minimal_symbol *m)
{
  objfile *o;
  ALL_OBJFILES(o)
  {
    // Finding the table that contains M gives its reader the right to look at the entries after M.
    if (o->msymbols != nullptr && m >= o->msymbols && m < o->msymbols + o->minimal_symbol_count)
      return o;
  }
  return nullptr;
}

void objc_refresh_msgsend_table(void)
{
  for (objc_methcall &row : methcalls) {
    row.begin = row.end = 0;
    minimal_symbol *m = lookup_minimal_symbol(row.name, nullptr, nullptr);
    // Symbol names may lack the leading underscore, so "_objc_msgSend" is tried first and then
    // "objc_msgSend".
    if (m == nullptr && row.name[0] == '_')
      m = lookup_minimal_symbol(row.name + 1, nullptr, nullptr);
    if (m == nullptr)
      continue;
    row.begin = SYMBOL_VALUE_ADDRESS(m);
    objfile *o = msymbol_objfile(m);
    // With no end set, the range runs from begin to 0 and matches nothing.
    if (o == nullptr)
      continue;
    // The function ends where the next different address begins. With symbols at 0x1000, 0x1000
    // and 0x1040, the alias is skipped and the range is 0x1000 up to 0x1040. The entry with a null
    // name ends the table; there the symbol's own size is used if it has one.
    minimal_symbol *next = m + 1;
    while (next->ginfo.name != nullptr && SYMBOL_VALUE_ADDRESS(next) == row.begin)
      next++;
    if (next->ginfo.name != nullptr)
      row.end = SYMBOL_VALUE_ADDRESS(next);
    else if (MSYMBOL_SIZE(m) != 0)
      row.end = row.begin + MSYMBOL_SIZE(m);
  }
}

ULONGEST read_word(CORE_ADDR addr)
{
  unsigned char buf[4];
  value_read_memory(addr, buf, 4);
  return extract_unsigned_integer(buf, 4);
}

// The run-time records of the table of the message-send functions.
struct objc_object {
  CORE_ADDR isa;
};
struct objc_super {
  CORE_ADDR receiver, the_class;
};
struct objc_class {
  CORE_ADDR isa, super_class, name;
  long version, info, instance_size;
  CORE_ADDR ivars, methods, cache, protocols;
};
struct objc_method {
  CORE_ADDR name, types, imp;
};

objc_object objc_read_object(CORE_ADDR addr)
{
  return objc_object{(CORE_ADDR)read_word(addr)};
}

objc_super objc_read_super(CORE_ADDR addr)
{
  return objc_super{(CORE_ADDR)read_word(addr), (CORE_ADDR)read_word(addr + 4)};
}

objc_class objc_read_class(CORE_ADDR addr)
{
  // The record is ten consecutive 4-byte words, at offsets 0 to 36. It is read word by word
  // because the debugger's own field sizes need not match the program's.
  objc_class c;
  c.isa = (CORE_ADDR)read_word(addr);
  c.super_class = (CORE_ADDR)read_word(addr + 4);
  c.name = (CORE_ADDR)read_word(addr + 8);
  c.version = (long)read_word(addr + 12);
  c.info = (long)read_word(addr + 16);
  c.instance_size = (long)read_word(addr + 20);
  c.ivars = (CORE_ADDR)read_word(addr + 24);
  c.methods = (CORE_ADDR)read_word(addr + 28);
  c.cache = (CORE_ADDR)read_word(addr + 32);
  c.protocols = (CORE_ADDR)read_word(addr + 36);
  return c;
}

unsigned long read_objc_methlist_nmethods(CORE_ADDR addr)
{
  return (unsigned long)read_word(addr + 4);
}

objc_method objc_read_method(CORE_ADDR addr)
{
  return objc_method{(CORE_ADDR)read_word(addr), (CORE_ADDR)read_word(addr + 4),
                     (CORE_ADDR)read_word(addr + 8)};
}

objc_method read_objc_methlist_method(CORE_ADDR addr, unsigned long num)
{
  // NUM counts from 0 and must be below the list's count, which is read from the program again on
  // each call.
  kiv_assert(num < read_objc_methlist_nmethods(addr));
  // Methods follow an 8-byte header, 12 bytes apiece: method 2 is at addr + 8 + 24, which is addr
  // + 32.
  return objc_read_method(addr + 8 + 12 * (CORE_ADDR)num);
}

// The receiver (or super record) and selector arguments of the stopped
// message send.
CORE_ADDR fetch_argument(int argi)
{
  frame_info *frame = value_frames.current_frame();
  return kivarch_fetch_pointer_argument(current_kivarch, frame, argi, builtin_type_void_func_ptr);
}

int resolve_object(int recv_arg, CORE_ADDR *new_pc)
{
  // The selector is the argument right after the receiver. The result is 0 when an implementation
  // was found and 1 when none was, and new_pc is written in both cases.
  CORE_ADDR object = fetch_argument(recv_arg);
  CORE_ADDR sel = fetch_argument(recv_arg + 1);
  CORE_ADDR res = objc_object_find_imp(object, sel);
  if (new_pc != nullptr)
    *new_pc = res;
  return res == 0;
}

int resolve_super(int recv_arg, CORE_ADDR *new_pc)
{
  CORE_ADDR super = fetch_argument(recv_arg);
  CORE_ADDR sel = fetch_argument(recv_arg + 1);
  // A super send passes the address of a record, not an object. The search starts at the class
  // named there, so the receiver's own class and its overrides are passed over.
  objc_super sstr = objc_read_super(super);
  if (sstr.the_class == 0)
    return 0;
  CORE_ADDR res = objc_class_find_imp(sstr.the_class, sel);
  if (new_pc != nullptr)
    *new_pc = res;
  return res == 0;
}

int objc_resolve_msgsend(CORE_ADDR pc, CORE_ADDR *new_pc)
{
  (void)pc;
  return resolve_object(0, new_pc);
}

int objc_resolve_msgsend_stret(CORE_ADDR pc, CORE_ADDR *new_pc)
{
  (void)pc;
  // The structure-returning form takes the address for the result as argument 0, which moves the
  // receiver to 1 and the selector to 2.
  return resolve_object(1, new_pc);
}

int objc_resolve_msgsend_super(CORE_ADDR pc, CORE_ADDR *new_pc)
{
  (void)pc;
  return resolve_super(0, new_pc);
}

int objc_resolve_msgsend_super_stret(CORE_ADDR pc, CORE_ADDR *new_pc)
{
  (void)pc;
  return resolve_super(1, new_pc);
}

// Packs the resolver's arguments because catch_errors hands its callee a single pointer.
struct resolver_args {
  msgsend_resolver f;
  CORE_ADDR pc;
  CORE_ADDR *new_pc;
};

int run_resolver(void *arg)
{
  auto *a = static_cast<resolver_args *>(arg);
  // catch_errors gives 0 for something caught: report 1 for "found".
  return a->f(a->pc, a->new_pc) == 0 ? 1 : 2;
}

int objc_msgcall_resolver_guarded(msgsend_resolver f, CORE_ADDR pc, CORE_ADDR *new_pc)
{
  resolver_args args{f, pc, new_pc};
  int rc = catch_errors(run_resolver, &args,
                        "Unable to determine target of Objective-C method call (ignoring):\n",
                        RETURN_MASK_ALL);
  // Resolver result 0 comes back as 1 and gives 0; a nonzero result comes back as 2 and gives 1; a
  // caught error comes back as 0 and also gives 1.
  return rc == 1 ? 0 : 1;
}

} // namespace

// The walk trusts the program's memory; damaged memory could chain classes
// or method lists into a ring, so the walk is bounded.
static const int max_class_chain = 10000;
static const unsigned long max_methods_per_list = 1000000;

CORE_ADDR objc_class_find_imp(CORE_ADDR the_class, CORE_ADDR sel)
{
  // A class's own lists are searched before its superclass, so an override is found ahead of the
  // method it replaces. Selectors are compared as addresses, not as text. 0 means the chain ended
  // without a match.
  int classes = 0;
  while (the_class != 0) {
    QUIT;
    if (++classes > max_class_chain)
      error("Objective-C class chain at 0x%s does not end.", paddr_nz(the_class));
    objc_class c = objc_read_class(the_class);
    for (CORE_ADDR i = 0;; i++) {
      QUIT;
      // The class points to an array of list addresses that ends with a zero word.
      CORE_ADDR mlist = (CORE_ADDR)read_word(c.methods + 4 * i);
      if (mlist == 0)
        break;
      if (i > (CORE_ADDR)max_class_chain)
        error("Objective-C method lists at 0x%s do not end.", paddr_nz(c.methods));
      unsigned long nmethods = read_objc_methlist_nmethods(mlist);
      if (nmethods > max_methods_per_list)
        error("Objective-C method list at 0x%s claims %lu methods.", paddr_nz(mlist), nmethods);
      for (unsigned long j = 0; j < nmethods; j++) {
        objc_method m = read_objc_methlist_method(mlist, j);
        if (m.name == sel)
          return m.imp;
      }
    }
    the_class = c.super_class;
  }
  return 0;
}

CORE_ADDR objc_object_find_imp(CORE_ADDR object, CORE_ADDR sel)
{
  if (object == 0)
    return 0;
  // The first word of an object is its class. For a class object that is the metaclass, so class
  // methods are found by the same walk.
  objc_object o = objc_read_object(object);
  if (o.isa == 0)
    return 0;
  return objc_class_find_imp(o.isa, sel);
}

int find_objc_msgcall(CORE_ADDR pc, CORE_ADDR *new_pc)
{
  objc_refresh_msgsend_table();
  // Cleared before the scan because a resolver that fails may never write it, and
  // objc_trampoline_target reads it whatever the result was.
  if (new_pc != nullptr)
    *new_pc = 0;
  for (const objc_methcall &row : methcalls) {
    if (pc >= row.begin && pc < row.end) {
      if (row.stop_at == nullptr)
        return 0;
      return objc_msgcall_resolver_guarded(row.stop_at, pc, new_pc);
    }
  }
  return 0;
}

CORE_ADDR objc_trampoline_target(CORE_ADDR stop_pc)
{
  // The stop may be in a linkage stub for the message-send function, so the stub is followed
  // first; the method found may itself be behind a stub and is followed again. For a stop that is
  // no message send the stub's target is returned, or 0.
  CORE_ADDR real_stop_pc = find_solib_trampoline_target(stop_pc);
  CORE_ADDR method_stop_pc;
  find_objc_msgcall(real_stop_pc != 0 ? real_stop_pc : stop_pc, &method_stop_pc);
  if (method_stop_pc != 0) {
    CORE_ADDR again = find_solib_trampoline_target(method_stop_pc);
    return again != 0 ? again : method_stop_pc;
  }
  return real_stop_pc;
}

static void free_expression_cleanup(void *exp)
{
  free_expression(static_cast<expression *>(exp));
}

void objc_print_object_command(char *args, int from_tty)
{
  (void)from_tty;
  if (args == nullptr || *args == '\0')
    error("The 'print-object' command requires an argument (an Objective-C object)");
  expression *expr = parse_expression(args);
  // Registered before evaluation so that the expression is freed even if evaluating it raises an
  // error.
  struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
  int pc = 0;
  value *object = exp_descriptor_of(expr)->evaluate_exp(builtin_type_void_data_ptr, expr, &pc,
                                                        EVAL_MODE_NORMAL);
  do_cleanups(old_chain);
  CORE_ADDR addr = value_as_address(object);
  unsigned char probe;
  // The byte itself is not used; the read is there to fail on an unreadable address before code in
  // the program is run with it.
  value_read_memory(addr, &probe, 1);
  value *function = find_function_in_inferior("_NSPrintForDebugger");
  value *description = value_target.call_function_by_hand(function, 1, &object);
  CORE_ADDR string_addr = value_as_address(description);
  if (string_addr == 0)
    error("object returns null description");
  unsigned char c;
  int count = 0;
  // The text's length is unknown, so it is read a byte at a time up to its null, with a chance to
  // interrupt at each one.
  for (;; count++) {
    QUIT;
    value_read_memory(string_addr + (CORE_ADDR)count, &c, 1);
    if (c == 0)
      break;
    printf_filtered("%c", c);
  }
  if (count == 0)
    printf_filtered("<object returns empty description>");
  printf_filtered("\n");
}
