// Constants of the ELF file format: identification bytes, file types and
// machines, section types and flags, special section indexes, segment
// types and flags, symbol bindings and types, group flags, dynamic tags and
// note types, with the accessors of packed info fields.  Shared by the
// object-file library's ELF back end and the debugger's ELF readers.
#ifndef KOX_ELF_CONSTS_H
#define KOX_ELF_CONSTS_H

#include <cstdint>

namespace elfc {
constexpr unsigned EI_NIDENT = 16, EI_CLASS = 4, EI_DATA = 5, EI_VERSION = 6, EI_OSABI = 7;
constexpr unsigned ELFCLASS32 = 1, ELFDATA2LSB = 1, ELFDATA2MSB = 2, EV_CURRENT = 1;
constexpr unsigned ET_REL = 1, ET_EXEC = 2, ET_DYN = 3, ET_CORE = 4;
constexpr unsigned EM_386 = 3;
constexpr unsigned EI_MAG0 = 0, EI_MAG1 = 1, EI_MAG2 = 2, EI_MAG3 = 3, EI_ABIVERSION = 8,
                   EI_PAD = 9;
constexpr unsigned char ELFMAG0 = 0x7f, ELFMAG1 = 'E', ELFMAG2 = 'L', ELFMAG3 = 'F';
constexpr unsigned ELFCLASSNONE = 0, ELFCLASS64 = 2, ELFDATANONE = 0, EV_NONE = 0;
constexpr unsigned ELFOSABI_NONE = 0, ELFOSABI_LINUX = 3, ELFOSABI_FREEBSD = 9;
constexpr unsigned ET_NONE = 0;
constexpr unsigned EM_NONE = 0, EM_486 = 6;
constexpr uint32_t SHT_NULL = 0, SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_RELA = 4,
                   SHT_HASH = 5, SHT_DYNAMIC = 6, SHT_NOTE = 7, SHT_NOBITS = 8, SHT_REL = 9,
                   SHT_SHLIB = 10, SHT_DYNSYM = 11, SHT_INIT_ARRAY = 14, SHT_FINI_ARRAY = 15,
                   SHT_PREINIT_ARRAY = 16, SHT_GROUP = 17, SHT_SYMTAB_SHNDX = 18,
                   SHT_GNU_LIBLIST = 0x6ffffff7, SHT_GNU_verdef = 0x6ffffffd,
                   SHT_GNU_verneed = 0x6ffffffe, SHT_GNU_versym = 0x6fffffff;
constexpr uint32_t SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4, SHF_MERGE = 0x10,
                   SHF_STRINGS = 0x20, SHF_GROUP = 0x200, SHF_TLS = 0x400;
constexpr uint32_t SHN_UNDEF = 0, SHN_LORESERVE = 0xff00, SHN_ABS = 0xfff1, SHN_COMMON = 0xfff2,
                   SHN_XINDEX = 0xffff, SHN_HIRESERVE = 0xffff;
constexpr uint32_t PT_NULL = 0, PT_LOAD = 1, PT_DYNAMIC = 2, PT_INTERP = 3, PT_NOTE = 4,
                   PT_SHLIB = 5, PT_PHDR = 6, PT_GNU_EH_FRAME = 0x6474e550,
                   PT_GNU_STACK = 0x6474e551, PT_GNU_RELRO = 0x6474e552;
constexpr uint32_t PF_X = 1, PF_W = 2, PF_R = 4;
constexpr unsigned STB_LOCAL = 0, STB_GLOBAL = 1, STB_WEAK = 2;
constexpr unsigned STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3, STT_FILE = 4,
                   STT_TLS = 6;
constexpr uint32_t GRP_COMDAT = 1;
// Dynamic section tags.
constexpr uint32_t DT_NULL = 0, DT_NEEDED = 1, DT_PLTRELSZ = 2, DT_PLTGOT = 3, DT_HASH = 4,
                   DT_STRTAB = 5, DT_SYMTAB = 6, DT_RELA = 7, DT_RELASZ = 8, DT_RELAENT = 9,
                   DT_STRSZ = 10, DT_SYMENT = 11, DT_INIT = 12, DT_FINI = 13, DT_SONAME = 14,
                   DT_RPATH = 15, DT_SYMBOLIC = 16, DT_REL = 17, DT_RELSZ = 18, DT_RELENT = 19,
                   DT_PLTREL = 20, DT_DEBUG = 21, DT_TEXTREL = 22, DT_JMPREL = 23, DT_BIND_NOW = 24,
                   DT_INIT_ARRAY = 25, DT_FINI_ARRAY = 26, DT_INIT_ARRAYSZ = 27,
                   DT_FINI_ARRAYSZ = 28, DT_RUNPATH = 29, DT_FLAGS = 30, DT_PREINIT_ARRAY = 32,
                   DT_PREINIT_ARRAYSZ = 33, DT_VERSYM = 0x6ffffff0, DT_VERDEF = 0x6ffffffc,
                   DT_VERDEFNUM = 0x6ffffffd, DT_VERNEED = 0x6ffffffe, DT_VERNEEDNUM = 0x6fffffff;
// Note types of core files.
constexpr uint32_t NT_PRSTATUS = 1, NT_FPREGSET = 2, NT_PRPSINFO = 3, NT_AUXV = 6, NT_PSINFO = 13,
                   NT_PRXFPREG = 0x46e62b7f;
inline unsigned st_bind(unsigned info)
{
  return info >> 4;
}
inline unsigned st_type(unsigned info)
{
  return info & 0xf;
}
inline uint32_t r_sym(uint32_t info)
{
  return info >> 8;
}
inline uint32_t r_type(uint32_t info)
{
  return info & 0xff;
}
} // namespace elfc

// Field offsets and sizes of the ELF32 records as they lie in a file.  The
// readers take each field at its named offset through the byte reader, in
// the file's byte order.
namespace elf32_layout {
struct ehdr {
  enum : unsigned {
    e_ident = 0,
    e_type = 16,
    e_machine = 18,
    e_version = 20,
    e_entry = 24,
    e_phoff = 28,
    e_shoff = 32,
    e_flags = 36,
    e_ehsize = 40,
    e_phentsize = 42,
    e_phnum = 44,
    e_shentsize = 46,
    e_shnum = 48,
    e_shstrndx = 50,
    size = 52
  };
};
struct shdr {
  enum : unsigned {
    sh_name = 0,
    sh_type = 4,
    sh_flags = 8,
    sh_addr = 12,
    sh_offset = 16,
    sh_size = 20,
    sh_link = 24,
    sh_info = 28,
    sh_addralign = 32,
    sh_entsize = 36,
    size = 40
  };
};
struct phdr {
  enum : unsigned {
    p_type = 0,
    p_offset = 4,
    p_vaddr = 8,
    p_paddr = 12,
    p_filesz = 16,
    p_memsz = 20,
    p_flags = 24,
    p_align = 28,
    size = 32
  };
};
struct sym {
  enum : unsigned {
    st_name = 0,
    st_value = 4,
    st_size = 8,
    st_info = 12,
    st_other = 13,
    st_shndx = 14,
    size = 16
  };
};
struct rel {
  enum : unsigned { r_offset = 0, r_info = 4, size = 8 };
};
struct rela {
  enum : unsigned { r_offset = 0, r_info = 4, r_addend = 8, size = 12 };
};
struct dyn {
  enum : unsigned { d_tag = 0, d_val = 4, size = 8 };
};
// A note's header; the name and the descriptor follow, each padded to 4.
struct nhdr {
  enum : unsigned { n_namesz = 0, n_descsz = 4, n_type = 8, size = 12 };
};
} // namespace elf32_layout

#endif
