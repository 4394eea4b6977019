// Reading symbol files.

#include "debugger/symfile.h"

#include <fcntl.h>
#include <unistd.h>

#include "debugger/objfiles.h"
#include "debugger/utils.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

int currently_reading_symtab = 0;

void refuse_object_file(const char *name, const char *what)
{
  int fd = open(name, O_RDONLY);
  if (fd < 0)
    perror_with_name(name);
  close(fd);
  error("%s: cannot load %s: object files cannot be read by this build.", name, what);
}

// Opens NAME as an object file; the handle owns a heap copy of the name.
static kox *symfile_kox_open(const char *name)
{
  int fd = open(name, O_RDONLY);
  if (fd < 0)
    perror_with_name(name);
  char *filename = xstrdup(name);
  kox *abfd = kox_fdopenr(filename, nullptr, fd);
  if (abfd == nullptr) {
    close(fd);
    xfree(filename);
    error("\"%s\": can't open to read symbols: %s.", name, kox_errmsg(kox_get_error()));
  }
  if (!kox_check_format(abfd, kox_object)) {
    const char *msg = kox_errmsg(kox_get_error());
    kox_close(abfd);
    xfree(filename);
    error("\"%s\": can't read symbols: %s.", name, msg);
  }
  return abfd;
}

// Reads the symbols of NAME as the main symbol file: a first form that
// builds the objfile and runs the file's reader, without the questions,
// messages, separate debug files and notifications of a full load.
void symbol_file_add_main(char *name, int)
{
  kox *abfd = symfile_kox_open(name);
  objfile *objf = allocate_objfile(abfd, 0);
  cleanup *old_chain = make_cleanup_free_objfile(objf);
  init_entry_point_info(objf);
  objf->sf = find_sym_fns_for_flavour(abfd->target_vector->flavour);
  if (objf->sf != nullptr) {
    objf->sf->sym_new_init(objf);
    objf->sf->sym_init(objf);
    objf->sf->sym_offsets(objf, nullptr);
    objf->sf->sym_read(objf, 1);
  }
  objf->flags |= OBJF_SYMS;
  discard_cleanups(old_chain);
  if (symfile_objfile != nullptr)
    free_objfile(symfile_objfile);
  symfile_objfile = objf;
}

static symtab_fns *symtab_fns_list;

void add_symtab_fns(symtab_fns *sf)
{
  sf->next = symtab_fns_list;
  symtab_fns_list = sf;
}

const symtab_fns *find_sym_fns_for_flavour(int flavour)
{
  for (const symtab_fns *sf = symtab_fns_list; sf != nullptr; sf = sf->next)
    if (sf->sym_flavour == flavour)
      return sf;
  return nullptr;
}

void set_objfile_section_indices(objfile *objf)
{
  static const struct {
    const char *name;
    int objfile::*index;
  } main_sections[] = {
      {".text", &objfile::sect_index_text},
      {".data", &objfile::sect_index_data},
      {".bss", &objfile::sect_index_bss},
      {".rodata", &objfile::sect_index_rodata},
  };
  for (const auto &m : main_sections) {
    kox_section *sect = kox_get_section_by_name(objf->obfd, m.name);
    if (sect != nullptr)
      objf->*m.index = sect->index;
  }
  for (int i = 0; i < objf->num_sections; i++)
    if (objf->section_offsets[i] != 0)
      return;
  // Every section sits where the file says: an index that stayed unknown
  // may take any section's offset.
  for (const auto &m : main_sections)
    if (objf->*m.index == -1)
      objf->*m.index = 0;
}

void default_symfile_offsets(objfile *objf, section_addr_info *addrs)
{
  int count = static_cast<int>(objf->obfd->section_count);
  auto *offsets =
      static_cast<CORE_ADDR *>(objfile_obstack_alloc(objf, (count + 1) * sizeof(CORE_ADDR)));
  for (int i = 0; i <= count; i++)
    offsets[i] = 0;
  objf->section_offsets = offsets;
  objf->num_sections = count;
  if (addrs != nullptr)
    for (unsigned i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++) {
      const other_sections &o = addrs->other[i];
      if (o.addr != 0 && o.sectindex >= 0 && o.sectindex < count)
        offsets[o.sectindex] = o.addr;
    }
  set_objfile_section_indices(objf);
}
