// System V shared libraries: the dynamic linker publishes its list of
// loaded objects through the DT_DEBUG entry of the executable's dynamic
// section, which points at an r_debug record whose r_map field heads a
// doubly linked list of link_map entries {load address, name, next,
// previous}.
#include "debugger/targets/solib/solib-svr4.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "debugger/targets/auxv.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/corefile.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/targets/exec.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/solib/solib.h"
#include "debugger/symbols/symfile.h"
#include "debugger/targets/target.h"
#include "kox/elf-remote.h"
#include "kox/kox.h"
#include "utility/xstrdup.h"

link_map_offsets *(*legacy_svr4_fetch_link_map_offsets_hook)(void);

namespace {

// The auxiliary-vector entry of the program's entry point.
constexpr CORE_ADDR AT_ENTRY = 9;
// The auxiliary-vector entry of the kernel's system-call page (vDSO).
constexpr CORE_ADDR AT_SYSINFO_EHDR = 33;
constexpr uint32_t DT_NULL = 0;
constexpr uint32_t DT_DEBUG = 21;
constexpr uint32_t DT_MIPS_RLD_MAP = 0x70000016;

const char *const solib_break_names[] = {
    "r_debug_state",      "_r_debug_state",    "_dl_debug_state",
    "rtld_db_dlactivity", "_rtld_debug_state", "._dl_debug_state",
};
const char *const bkpt_names[] = {"_start", "__start", "main"};
const char *const main_name_list[] = {"main_$main"};

// The cached address of r_debug, 0 when not known.
CORE_ADDR debug_base;
// The dynamic linker's code as mapped in the program.
CORE_ADDR interp_text_sect_low, interp_text_sect_high;
CORE_ADDR interp_plt_sect_low, interp_plt_sect_high;

struct lm_info {
  std::vector<unsigned char> lm;
};

using fetch_offsets_ftype = link_map_offsets *(void);

link_map_offsets *legacy_fetch_link_map_offsets(void)
{
  if (legacy_svr4_fetch_link_map_offsets_hook != nullptr)
    return legacy_svr4_fetch_link_map_offsets_hook();
  internal_error(__FILE__, __LINE__,
                 "legacy_fetch_link_map_offsets called without legacy link_map support enabled.");
}

// The layout each architecture chose.  Architectures live as long as the
// debugger, and are set up before or after this module's initialiser
// alike, so the choice is kept here rather than in an architecture slot.
std::map<const kivarch *, fetch_offsets_ftype *> &arch_layouts(void)
{
  static std::map<const kivarch *, fetch_offsets_ftype *> layouts;
  return layouts;
}

fetch_offsets_ftype *arch_fetch(void)
{
  if (current_kivarch == nullptr)
    return nullptr;
  auto it = arch_layouts().find(current_kivarch);
  return it != arch_layouts().end() ? it->second : legacy_fetch_link_map_offsets;
}

bool have_link_map_offsets(void)
{
  fetch_offsets_ftype *f = arch_fetch();
  if (f == nullptr)
    return false;
  return f != legacy_fetch_link_map_offsets || legacy_svr4_fetch_link_map_offsets_hook != nullptr;
}

link_map_offsets *current_link_map_offsets(void)
{
  fetch_offsets_ftype *f = arch_fetch();
  if (f == nullptr)
    internal_error(
        __FILE__, __LINE__,
        "svr4_fetch_link_map_offsets: fetch_link_map_offsets method not defined for this "
        "architecture.");
  return f();
}

int ptr_bytes(void)
{
  return kivarch_ptr_bit(current_kivarch) / 8;
}

lm_info *so_lm(const so_list *so)
{
  return static_cast<lm_info *>(so->link_map_data);
}

ULONGEST lm_field(const so_list *so, int offset, int size)
{
  const lm_info *lm = so_lm(so);
  if (lm == nullptr || offset + size > static_cast<int>(lm->lm.size()))
    return 0;
  return extract_unsigned_integer(lm->lm.data() + offset, size);
}

CORE_ADDR lm_addr(const so_list *so)
{
  link_map_offsets *lmo = current_link_map_offsets();
  const lm_info *lm = so_lm(so);
  if (lm == nullptr)
    return 0;
  return static_cast<CORE_ADDR>(
      extract_signed_integer(lm->lm.data() + lmo->address_offset, lmo->address_size));
}

CORE_ADDR lm_next(const so_list *so)
{
  link_map_offsets *lmo = current_link_map_offsets();
  return static_cast<CORE_ADDR>(lm_field(so, lmo->next_offset, lmo->next_size));
}

CORE_ADDR lm_name(const so_list *so)
{
  link_map_offsets *lmo = current_link_map_offsets();
  return static_cast<CORE_ADDR>(lm_field(so, lmo->name_offset, lmo->name_size));
}

bool ignore_first_link_map_entry(const so_list *so)
{
  link_map_offsets *lmo = current_link_map_offsets();
  return lm_field(so, lmo->prev_offset, lmo->prev_size) == 0;
}

bool match_main(const char *soname)
{
  for (const char *name : main_name_list)
    if (std::strcmp(soname, name) == 0)
      return true;
  return false;
}

// How far the executable was moved from its link-time addresses: a
// position-independent program is mapped wherever the kernel chose, which
// the auxiliary vector's entry point tells.  0 for a fixed program or when
// the vector is not known.
CORE_ADDR exec_displacement(void)
{
  if (exec_kox == nullptr || (exec_kox->flags & KOX_DYNAMIC_OBJECT) == 0)
    return 0;
  CORE_ADDR entry = 0;
  if (target_auxv_search(&current_target, AT_ENTRY, &entry) != 1)
    return 0;
  return entry - static_cast<CORE_ADDR>(exec_kox->start_address);
}

// Scans the executable's dynamic section in the program's memory for the
// address of r_debug; 0 when not found.
CORE_ADDR elf_locate_base(void)
{
  kox_section *dyninfo_sect = kox_get_section_by_name(exec_kox, ".dynamic");
  if (dyninfo_sect == nullptr)
    return 0;
  CORE_ADDR dyninfo_addr = static_cast<CORE_ADDR>(dyninfo_sect->vma) + exec_displacement();
  kox_size_type size = kox_section_read_size(dyninfo_sect);
  // A dynamic section holds a few dozen entries; a huge one is damage.
  if (size == 0 || size > (1u << 20))
    return 0;
  std::vector<unsigned char> buf(size);
  if (target_read_memory(dyninfo_addr, buf.data(), static_cast<int>(size)) != 0)
    return 0;

  int arch_size = kox_get_arch_size(exec_kox);
  const kox_target *tv = exec_kox->target_vector;
  size_t entry_size;
  if (arch_size == 32)
    entry_size = 8;
  else if (arch_size == 64)
    entry_size = 16;
  else
    return 0;
  for (size_t off = 0; off + entry_size <= buf.size(); off += entry_size) {
    const unsigned char *p = buf.data() + off;
    uint64_t tag, val;
    if (entry_size == 8) {
      tag = tv->getx32(p);
      val = tv->getx32(p + 4);
    } else {
      tag = tv->getx64(p);
      val = tv->getx64(p + 8);
    }
    if (tag == DT_NULL)
      break;
    if (tag == DT_DEBUG)
      return static_cast<CORE_ADDR>(val);
    if (tag == DT_MIPS_RLD_MAP) {
      int pbytes = ptr_bytes();
      unsigned char word[8];
      if (pbytes <= 0 || pbytes > 8 ||
          target_read_memory(static_cast<CORE_ADDR>(val), word, pbytes) != 0)
        return 0;
      return static_cast<CORE_ADDR>(extract_unsigned_integer(word, pbytes));
    }
  }
  return 0;
}

CORE_ADDR locate_base(void)
{
  if (debug_base == 0 && have_link_map_offsets() && exec_kox != nullptr &&
      exec_kox->target_vector->flavour == kox_flavour_elf)
    debug_base = elf_locate_base();
  return debug_base;
}

CORE_ADDR first_link_map_member(void)
{
  link_map_offsets *lmo = current_link_map_offsets();
  std::vector<unsigned char> r_map(lmo->map_field_size);
  read_memory(debug_base + lmo->map_field_offset, r_map.data(), lmo->map_field_size);
  return static_cast<CORE_ADDR>(extract_unsigned_integer(r_map.data(), lmo->map_field_size));
}

so_list *new_so_entry(void)
{
  auto *so = static_cast<so_list *>(xmalloc(sizeof(so_list)));
  std::memset(so, 0, sizeof(so_list));
  so->link_map_data = new lm_info;
  return so;
}

void free_so_list(void *p)
{
  so_list *so = *static_cast<so_list **>(p);
  while (so != nullptr) {
    so_list *next = so->next;
    free_so(so);
    so = next;
  }
}

// Reads the link-map entry at LM into SO's copy.
void read_entry(so_list *so, CORE_ADDR lm)
{
  link_map_offsets *lmo = current_link_map_offsets();
  so_lm(so)->lm.resize(lmo->entry_size);
  read_memory(lm, so_lm(so)->lm.data(), lmo->entry_size);
}

void relocate_pie_from_auxv(void);

so_list *svr4_current_sos(void)
{
  relocate_pie_from_auxv();
  if (locate_base() == 0)
    return nullptr;

  so_list *head = nullptr;
  so_list **link_ptr = &head;
  // The list under construction is freed if a read fails.
  struct cleanup *old_chain = make_cleanup(free_so_list, &head);
  std::unordered_set<CORE_ADDR> seen;
  int count = 0;
  // The dynamic linker lists the kernel's system-call page under a name
  // no file bears ("linux-gate.so.1"); its entry's load address is the
  // page's ELF header, which the auxiliary vector gives.
  CORE_ADDR vdso_ehdr = 0;
  if (target_auxv_search(&current_target, AT_SYSINFO_EHDR, &vdso_ehdr) != 1)
    vdso_ehdr = 0;
  CORE_ADDR lm = first_link_map_member();
  while (lm != 0) {
    // A damaged list may loop or run on for ever: stop at a repeat or
    // after more entries than any program loads.
    if (!seen.insert(lm).second) {
      warning("The shared library list loops back to the entry at %s; "
              "the rest of it is ignored.",
              hex_string(lm));
      break;
    }
    if (++count > SVR4_MAX_LINK_MAP_ENTRIES) {
      warning("The shared library list has more than %d entries; the rest of it is ignored.",
              SVR4_MAX_LINK_MAP_ENTRIES);
      break;
    }
    so_list *so = new_so_entry();
    struct cleanup *one = make_cleanup([](void *p) { free_so(static_cast<so_list *>(p)); }, so);
    read_entry(so, lm);
    lm = lm_next(so);

    if (ignore_first_link_map_entry(so)) {
      do_cleanups(one);
      continue;
    }
    char *buffer = nullptr;
    int errcode = 0;
    target_read_string(lm_name(so), &buffer, SO_NAME_MAX_PATH_SIZE - 1, &errcode);
    if (errcode != 0) {
      warning("current_sos: Can't read pathname for load map: %s\n", safe_strerror(errcode));
      xfree(buffer);
      do_cleanups(one);
      continue;
    }
    std::strncpy(so->name, buffer != nullptr ? buffer : "", SO_NAME_MAX_PATH_SIZE - 1);
    so->name[SO_NAME_MAX_PATH_SIZE - 1] = '\0';
    xfree(buffer);
    std::strcpy(so->linker_name, so->name);
    if (so->name[0] == '\0' || match_main(so->name)) {
      do_cleanups(one);
      continue;
    }
    if (vdso_ehdr != 0 && lm_addr(so) == vdso_ehdr)
      so->in_memory_only = 1;
    discard_cleanups(one);
    *link_ptr = so;
    link_ptr = &so->next;
  }
  discard_cleanups(old_chain);
  return head;
}

void svr4_relocate_section_addresses(so_list *so, section_table *sec)
{
  CORE_ADDR displacement = lm_addr(so);
  sec->addr += displacement;
  sec->endaddr += displacement;
  int ptr_bit = kivarch_ptr_bit(current_kivarch);
  if (ptr_bit < static_cast<int>(8 * sizeof(CORE_ADDR))) {
    CORE_ADDR mask = (static_cast<CORE_ADDR>(1) << ptr_bit) - 1;
    sec->addr &= mask;
    sec->endaddr &= mask;
  }
}

void svr4_free_so(so_list *so)
{
  delete so_lm(so);
  so->link_map_data = nullptr;
}

void svr4_clear_solib(void)
{
  svr4_forget_debug_base();
}

void svr4_special_symbol_handling(void)
{
}

int open_symbol_file_object(void *from_ttyp)
{
  int from_tty = *static_cast<int *>(from_ttyp);
  if (symfile_objfile != nullptr && !query("Attempt to reload symbols from process? "))
    return 0;
  debug_base = 0;
  if (locate_base() == 0)
    return 0;
  CORE_ADDR lm = first_link_map_member();
  if (lm == 0)
    return 0;
  link_map_offsets *lmo = current_link_map_offsets();
  std::vector<unsigned char> l_name(lmo->name_size);
  read_memory(lm + lmo->name_offset, l_name.data(), lmo->name_size);
  CORE_ADDR name_addr =
      static_cast<CORE_ADDR>(extract_unsigned_integer(l_name.data(), lmo->name_size));
  if (name_addr == 0)
    return 0;
  char *filename = nullptr;
  int errcode = 0;
  target_read_string(name_addr, &filename, SO_NAME_MAX_PATH_SIZE - 1, &errcode);
  if (errcode != 0) {
    xfree(filename);
    warning("failed to read exec filename from attached file: %s", safe_strerror(errcode));
    return 0;
  }
  struct cleanup *chain = make_cleanup(xfree, filename);
  symbol_file_add_main(filename, from_tty);
  do_cleanups(chain);
  return 1;
}

int svr4_in_dynsym_resolve_code(CORE_ADDR pc)
{
  return (interp_text_sect_low <= pc && pc < interp_text_sect_high) ||
         (interp_plt_sect_low <= pc && pc < interp_plt_sect_high) || in_plt_section(pc, nullptr);
}

// Moves every section of the main symbol file by DISPLACEMENT (when that
// changes anything); the breakpoints set before the program was placed
// (by function or line, at link-time addresses) move with it, and so do
// the executable's sections.
void relocate_main_objfile(CORE_ADDR displacement)
{
  exec_relocate_sections(displacement);
  objfile *objf = symfile_objfile;
  std::vector<CORE_ADDR> new_offsets(objf->num_sections);
  bool changed = false;
  for (int i = 0; i < objf->num_sections; i++) {
    if (objf->section_offsets[i] != displacement)
      changed = true;
    new_offsets[i] = displacement;
  }
  if (changed) {
    objfile_relocate(objf, new_offsets.data());
    breakpoint_re_set();
  }
}

// Moves a dynamic main program without an interpreter that the system
// loaded away from its link-time addresses.
void svr4_relocate_main_executable(void)
{
  if (exec_kox == nullptr || symfile_objfile == nullptr)
    return;
  if (kox_get_section_by_name(exec_kox, ".interp") != nullptr)
    return;
  if ((exec_kox->flags & KOX_DYNAMIC_OBJECT) == 0)
    return;
  CORE_ADDR pc = read_pc();
  CORE_ADDR entry = static_cast<CORE_ADDR>(exec_kox->start_address);
  if (pc == entry)
    return;
  relocate_main_objfile(pc - entry);
}

// A position-independent program started by the dynamic linker lies
// wherever the kernel mapped it; the auxiliary vector's entry point tells
// where, for a live program, an attached one and a core file alike.
void relocate_pie_from_auxv(void)
{
  if (exec_kox == nullptr || symfile_objfile == nullptr || symfile_objfile->obfd == nullptr)
    return;
  if (kox_get_section_by_name(exec_kox, ".interp") == nullptr)
    return;
  CORE_ADDR displacement = exec_displacement();
  if (displacement != 0 && symfile_objfile->num_sections > 0)
    relocate_main_objfile(displacement);
}

// Whether SYM is called NAME: exactly, or with a version suffix
// ("_dl_debug_state@@GLIBC_PRIVATE").
bool symbol_named(const kox_symbol *sym, const char *name)
{
  size_t len = std::strlen(name);
  return sym->name != nullptr && std::strncmp(sym->name, name, len) == 0 &&
         (sym->name[len] == '\0' || sym->name[len] == '@');
}

CORE_ADDR find_code_symbol(kox_symbol **syms, long count, const char *name)
{
  for (long i = 0; i < count; i++) {
    kox_symbol *sym = syms[i];
    if (symbol_named(sym, name) && sym->section != nullptr &&
        (sym->section->flags & KOX_SEC_CODE) != 0)
      return static_cast<CORE_ADDR>(sym->section->vma + sym->value);
  }
  return 0;
}

// The address (unrelocated) of the code symbol NAME of ABFD, from its
// symbol table and then its dynamic symbol table; 0 when none.
CORE_ADDR lookup_solib_code_symbol(kox *abfd, const char *name)
{
  CORE_ADDR addr = 0;
  long storage = kox_get_symtab_upper_bound(abfd);
  if (storage > 0) {
    std::vector<kox_symbol *> syms(static_cast<size_t>(storage) / sizeof(kox_symbol *) + 1);
    long count = kox_canonicalize_symtab(abfd, syms.data());
    addr = find_code_symbol(syms.data(), count, name);
  }
  if (addr == 0 && (abfd->flags & KOX_DYNAMIC_OBJECT) != 0) {
    storage = kox_get_dynamic_symtab_upper_bound(abfd);
    if (storage > 0) {
      std::vector<kox_symbol *> syms(static_cast<size_t>(storage) / sizeof(kox_symbol *) + 1);
      long count = kox_canonicalize_dynamic_symtab(abfd, syms.data());
      addr = find_code_symbol(syms.data(), count, name);
    }
  }
  return addr;
}

// The name of the dynamic linker from the executable's .interp, or "".
std::string interpreter_name(void)
{
  kox_section *interp_sect = kox_get_section_by_name(exec_kox, ".interp");
  if (interp_sect == nullptr)
    return "";
  kox_size_type size = kox_section_read_size(interp_sect);
  // A path, not a megabyte: anything longer is damage.
  if (size == 0 || size > 4096)
    return "";
  std::vector<char> buf(size + 1, '\0');
  if (!kox_get_section_contents(exec_kox, interp_sect, buf.data(), 0, size))
    return "";
  return std::string(buf.data());
}

// Places the shared-library event breakpoint in the dynamic linker, or at
// the program's start when the linker cannot be read.
bool enable_break(void)
{
  remove_solib_event_breakpoints();
  interp_text_sect_low = interp_text_sect_high = 0;
  interp_plt_sect_low = interp_plt_sect_high = 0;

  if (exec_kox != nullptr && kox_get_section_by_name(exec_kox, ".interp") != nullptr) {
    std::string interp = interpreter_name();
    kox *tmp_kox = nullptr;
    // The linker's file name as found; the library's record refers to it
    // until the record is closed, and it is freed after that.
    char *found = nullptr;
    if (!interp.empty()) {
      int fd = solib_open(interp.c_str(), &found);
      if (fd >= 0) {
        tmp_kox = kox_fdopenr(found, veltarget, fd);
        if (tmp_kox == nullptr)
          close(fd);
      }
      if (tmp_kox != nullptr && !kox_check_format(tmp_kox, kox_object)) {
        warning("Unable to grok dynamic linker %s as an object file", interp.c_str());
        kox_close(tmp_kox);
        tmp_kox = nullptr;
      }
    }
    if (tmp_kox == nullptr)
      xfree(found);
    if (tmp_kox != nullptr) {
      target_struct *tmp_target = target_kox_reopen(tmp_kox);
      struct cleanup *chain = make_cleanup(xfree, found);
      make_cleanup([](void *t) { target_close(static_cast<target_struct *>(t), 0); }, tmp_target);
      solib_add(nullptr, 0, nullptr, auto_solib_add);

      CORE_ADDR load_addr = 0;
      bool load_addr_found = false;
      for (so_list *so = master_so_list(); so != nullptr; so = so->next)
        if (interp == so->linker_name) {
          load_addr = lm_addr(so);
          load_addr_found = true;
          break;
        }
      // Not listed yet: the program stands at the linker's entry point.
      if (!load_addr_found)
        load_addr = read_pc() - kivarch_convert_from_func_ptr_addr(
                                    current_kivarch, static_cast<CORE_ADDR>(tmp_kox->start_address),
                                    tmp_target);

      if (kox_section *text = kox_get_section_by_name(tmp_kox, ".text")) {
        interp_text_sect_low = static_cast<CORE_ADDR>(text->vma) + load_addr;
        interp_text_sect_high = interp_text_sect_low + static_cast<CORE_ADDR>(text->size);
      }
      if (kox_section *plt = kox_get_section_by_name(tmp_kox, ".plt")) {
        interp_plt_sect_low = static_cast<CORE_ADDR>(plt->vma) + load_addr;
        interp_plt_sect_high = interp_plt_sect_low + static_cast<CORE_ADDR>(plt->size);
      }

      CORE_ADDR sym_addr = 0;
      for (const char *name : solib_break_names) {
        sym_addr = lookup_solib_code_symbol(tmp_kox, name);
        if (sym_addr != 0)
          break;
      }
      do_cleanups(chain);
      if (sym_addr != 0) {
        create_solib_event_breakpoint(load_addr + sym_addr);
        return true;
      }
    }
    warning("Unable to find dynamic linker breakpoint function.\n"
            "KIV will be unable to debug shared library initializers\n"
            "and track explicitly loaded dynamic code.");
  }

  for (const char *name : bkpt_names) {
    minimal_symbol *msym = lookup_minimal_symbol(name, nullptr, symfile_objfile);
    if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) != 0) {
      create_solib_event_breakpoint(SYMBOL_VALUE_ADDRESS(msym));
      return true;
    }
  }
  return false;
}

void svr4_solib_create_inferior_hook(void)
{
  svr4_relocate_main_executable();
  relocate_pie_from_auxv();
  // A statically linked program has no dynamic linker to report library
  // events: a breakpoint at its start would only cost every resume two
  // more exchanges with a remote stub.
  if (exec_kox != nullptr && kox_get_section_by_name(exec_kox, ".interp") == nullptr &&
      kox_get_section_by_name(exec_kox, ".dynamic") == nullptr)
    return;
  if (!have_link_map_offsets()) {
    warning("no shared library support for this OS / ABI");
    return;
  }
  if (!enable_break())
    warning("shared library handler failed to enable breakpoint");
}

} // namespace

target_so_ops svr4_so_ops;

link_map_offsets *svr4_ilp32_fetch_link_map_offsets(void)
{
  static link_map_offsets lmo = {8, 4, 4, 20, 0, 4, 12, 4, 16, 4, 4, 4};
  return &lmo;
}

link_map_offsets *svr4_lp64_fetch_link_map_offsets(void)
{
  static link_map_offsets lmo = {16, 8, 8, 40, 0, 8, 24, 8, 32, 8, 8, 8};
  return &lmo;
}

void set_solib_svr4_fetch_link_map_offsets(kivarch *arch, link_map_offsets *(*func)(void))
{
  arch_layouts()[arch] = func;
}

svr4_entry_view svr4_so_entry(const so_list *so)
{
  link_map_offsets *lmo = current_link_map_offsets();
  svr4_entry_view v;
  v.l_addr = lm_addr(so);
  v.l_name = lm_name(so);
  v.l_next = lm_next(so);
  v.l_prev = static_cast<CORE_ADDR>(lm_field(so, lmo->prev_offset, lmo->prev_size));
  return v;
}

void svr4_forget_debug_base(void)
{
  debug_base = 0;
}

CORE_ADDR svr4_fetch_objfile_link_map(objfile *objf)
{
  if (locate_base() == 0)
    return 0;
  std::unordered_set<CORE_ADDR> seen;
  CORE_ADDR lm = first_link_map_member();
  while (lm != 0 && seen.insert(lm).second && seen.size() <= SVR4_MAX_LINK_MAP_ENTRIES) {
    so_list *so = new_so_entry();
    struct cleanup *one = make_cleanup([](void *p) { free_so(static_cast<so_list *>(p)); }, so);
    read_entry(so, lm);
    char *buffer = nullptr;
    int errcode = 0;
    target_read_string(lm_name(so), &buffer, SO_NAME_MAX_PATH_SIZE - 1, &errcode);
    if (errcode != 0) {
      warning("svr4_fetch_objfile_link_map: Can't read pathname for load map: %s\n",
              safe_strerror(errcode));
    } else {
      std::string name = buffer != nullptr ? buffer : "";
      if (name == objf->name || ((objf->flags & OBJF_SHARED) == 0 && name.empty())) {
        xfree(buffer);
        do_cleanups(one);
        return lm;
      }
    }
    xfree(buffer);
    CORE_ADDR next = lm_next(so);
    do_cleanups(one);
    lm = next;
  }
  return 0;
}

objfile *add_symbols_from_memory(kox *templ, CORE_ADDR addr, int from_tty)
{
  if (templ->target_vector->flavour != kox_flavour_elf)
    error("add-symbol-file-from-memory not supported for this target");
  kox_vma loadbase = 0;
  kox *nkox = kox_elf_kox_from_remote_memory(templ, addr, &loadbase, target_read_memory);
  if (nkox == nullptr)
    error("Failed to read a valid object file image from memory.");
  nkox->filename = xstrdup("shared object read from target memory");
  if (!kox_check_format(nkox, kox_object)) {
    kox_close(nkox);
    error("Got object file from memory but can't read symbols: %s.", kox_errmsg(kox_get_error()));
  }
  int count = 0;
  for (kox_section *sec = nkox->sections; sec != nullptr; sec = sec->next)
    count++;
  section_addr_info *sai = alloc_section_addr_info(count > 0 ? count : 1);
  struct cleanup *chain = make_cleanup(
      [](void *p) { free_section_addr_info(static_cast<section_addr_info *>(p)); }, sai);
  int i = 0;
  for (kox_section *sec = nkox->sections; sec != nullptr; sec = sec->next) {
    if ((sec->flags & (KOX_SEC_ALLOCATED | KOX_SEC_LOADED)) == 0)
      continue;
    sai->other[i].addr = static_cast<CORE_ADDR>(loadbase + sec->vma);
    sai->other[i].name = xstrdup(sec->name);
    sai->other[i].sectindex = sec->index;
    i++;
  }
  objfile *objf = symbol_file_add_from_kox(nkox, from_tty, sai, 0, OBJF_SHARED);
  do_cleanups(chain);
  reinit_frame_cache();
  return objf;
}

namespace {

void add_symbol_file_from_memory_command(char *args, int from_tty)
{
  if (args == nullptr)
    error("add-symbol-file-from-memory requires an expression argument");
  CORE_ADDR addr = parse_and_eval_address(args);
  kox *templ;
  if (symfile_objfile != nullptr)
    templ = symfile_objfile->obfd;
  else
    templ = exec_kox;
  if (templ == nullptr)
    error("Must use symbol-file or exec-file before add-symbol-file-from-memory.");
  add_symbols_from_memory(templ, addr, from_tty);
}

} // namespace

void _initialize_svr4_solib(void)
{
  svr4_so_ops.relocate_section_addresses = svr4_relocate_section_addresses;
  svr4_so_ops.free_so = svr4_free_so;
  svr4_so_ops.clear_solib = svr4_clear_solib;
  svr4_so_ops.solib_create_inferior_hook = svr4_solib_create_inferior_hook;
  svr4_so_ops.special_symbol_handling = svr4_special_symbol_handling;
  svr4_so_ops.current_sos = svr4_current_sos;
  svr4_so_ops.open_symbol_file_object = open_symbol_file_object;
  svr4_so_ops.in_dynsym_resolve_code = svr4_in_dynsym_resolve_code;
  svr4_so_ops.find_and_open_solib = nullptr;
  current_target_so_ops = &svr4_so_ops;
}

void _initialize_symfile_mem(void)
{
  add_cmd("add-symbol-file-from-memory", class_files, add_symbol_file_from_memory_command,
          "Load the symbols out of memory from a dynamically loaded object file.\n"
          "Give an expression for the address of the file's shared object file header.",
          &cmdlist);
}
