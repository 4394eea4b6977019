// Builds small little-endian ELF32 i386 files in memory for the tests: a
// file header, sections with contents, a symbol table and relocations, and
// optional program headers.  The damaged-file table starts from one of
// these and breaks one field, so each case says plainly what is wrong.
#ifndef TESTS_KOX_ELF_BUILDER_H
#define TESTS_KOX_ELF_BUILDER_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace elfb {

// The writers store into bytes that already exist and never grow the buffer, so the caller sizes
// it first. Bits above the low 16 are dropped: a section count of 70001 is stored as 4465.
inline void put16(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint32_t get32(const std::vector<unsigned char> &b, size_t at)
{
  // Bytes promote to int before shifting, so the top byte is widened to uint32_t first; otherwise
  // a value of 0x80 or more would be shifted into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct section {
  std::string name;
  uint32_t type = 1;
  uint32_t flags = 0;
  uint32_t addr = 0;
  uint32_t link = 0;
  uint32_t info = 0;
  uint32_t align = 1;
  uint32_t entsize = 0;
  std::vector<unsigned char> data;
  uint32_t nobits_size = 0; // size of a NOBITS section
};

struct symbol {
  std::string name;
  uint32_t value = 0;
  uint32_t size = 0;
  unsigned char info = 0;
  // Written as 16 bits, so an index that does not fit has to go through an extended-index section
  // the caller adds.
  uint32_t shndx = 0;
};

// The symbol number counts the null entry that add_symtab() puts first, so the first element of
// builder::symbols is number 1 and number 0 means no symbol.
struct reloc {
  uint32_t offset;
  uint32_t sym;
  uint32_t type;
};

// Field offsets of the file header and of a section header.
constexpr size_t E_TYPE = 16, E_MACHINE = 18, E_ENTRY = 24, E_PHOFF = 28, E_SHOFF = 32,
                 E_PHENTSIZE = 42, E_PHNUM = 44, E_SHENTSIZE = 46, E_SHNUM = 48, E_SHSTRNDX = 50;
constexpr size_t SH_NAME = 0, SH_TYPE = 4, SH_FLAGS = 8, SH_ADDR = 12, SH_OFFSET = 16, SH_SIZE = 20,
                 SH_LINK = 24, SH_INFO = 28, SH_ENTSIZE = 36;

class builder {
 public:
  uint16_t type = 1; // ET_REL
  uint16_t machine = 3;
  std::vector<section> sections;
  std::vector<symbol> symbols;
  // Stays -1 until add_symtab() runs. add_relocs() copies it into the link field, so the symbol
  // table has to be added before any relocation section.
  int symtab_index = -1;

  // Adds a section; returns its ELF index (index 0 is the null header).
  int add(const section &s)
  {
    sections.push_back(s);
    // The null header is not stored in the vector, so the size after the push is the new ELF
    // index, and that section is found at sections[index - 1].
    return static_cast<int>(sections.size());
  }

  // Adds ".symtab" and ".strtab" built from SYMBOLS.
  int add_symtab()
  {
    section strtab;
    strtab.name = ".strtab";
    strtab.type = 3;
    // Offset 0 of the string table is an empty string, which is what unnamed symbols point to.
    strtab.data.push_back(0);
    section symtab;
    symtab.name = ".symtab";
    symtab.type = 2;
    symtab.entsize = 16;
    symtab.align = 4;
    // Entry 0 is the null symbol, all zero; the caller's symbols start at entry 1.
    symtab.data.assign(16, 0);
    // Starts at 1 to count the null symbol. Symbols keep the caller's order, so the total is also
    // the index of the first non-local symbol only when the locals are listed first.
    uint32_t locals = 1;
    for (const symbol &s : symbols) {
      size_t at = symtab.data.size();
      symtab.data.resize(at + 16);
      put32(symtab.data, at, s.name.empty() ? 0 : static_cast<uint32_t>(strtab.data.size()));
      if (!s.name.empty()) {
        strtab.data.insert(strtab.data.end(), s.name.begin(), s.name.end());
        strtab.data.push_back(0);
      }
      put32(symtab.data, at + 4, s.value);
      put32(symtab.data, at + 8, s.size);
      // An entry is name, value and size of 4 bytes each, then info at 12, the other byte at 13,
      // left zero, and the section index at 14.
      symtab.data[at + 12] = s.info;
      put16(symtab.data, at + 14, s.shndx);
      if ((s.info >> 4) == 0)
        ++locals;
    }
    symtab_index = add(symtab);
    int str_index = add(strtab);
    // The string table's index is known only after both sections are added, so link is filled in
    // afterwards. It goes through the vector because symtab is only a local copy by now.
    sections[symtab_index - 1].link = static_cast<uint32_t>(str_index);
    sections[symtab_index - 1].info = locals;
    return symtab_index;
  }

  // Adds a ".rel<target name>" section for TARGET.
  int add_relocs(int target, const std::vector<reloc> &relocs)
  {
    section rel;
    // TARGET must be an index add() has already returned, since its name is read here.
    rel.name = ".rel" + sections[target - 1].name;
    rel.type = 9;
    rel.entsize = 8;
    rel.align = 4;
    rel.link = static_cast<uint32_t>(symtab_index);
    rel.info = static_cast<uint32_t>(target);
    for (const reloc &r : relocs) {
      size_t at = rel.data.size();
      rel.data.resize(at + 8);
      put32(rel.data, at, r.offset);
      // The type takes the low 8 bits and the symbol number the rest: symbol 0 with type 42 gives
      // 0x0000002a, so byte 4 of the entry is 42.
      put32(rel.data, at + 4, r.sym << 8 | r.type);
    }
    return add(rel);
  }

  // The file: header, section contents, ".shstrtab", section headers.
  std::vector<unsigned char> build() const
  {
    std::vector<unsigned char> out(52, 0);
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 1, 1, 1, 0};
    memcpy(out.data(), ident, sizeof ident);
    put16(out, E_TYPE, type);
    put16(out, E_MACHINE, machine);
    put32(out, 20, 1);
    put16(out, 40, 52);
    put16(out, E_SHENTSIZE, 40);

    std::vector<unsigned char> shstrtab(1, 0);
    std::vector<uint32_t> name_off, offsets;
    // Returns the offset at which the name starts, taken before it is appended. Equal names are
    // stored again, not shared.
    auto add_name = [&](const std::string &n) {
      uint32_t off = static_cast<uint32_t>(shstrtab.size());
      shstrtab.insert(shstrtab.end(), n.begin(), n.end());
      shstrtab.push_back(0);
      return off;
    };
    for (const section &s : sections) {
      name_off.push_back(add_name(s.name));
      // Contents start on a 4-byte boundary of the file whatever the section's align field says;
      // that field is only copied into the header.
      while (out.size() % 4)
        out.push_back(0);
      // A NOBITS section gets an offset too, although no bytes follow, so offsets stays parallel
      // to sections.
      offsets.push_back(static_cast<uint32_t>(out.size()));
      if (s.type != 8)
        out.insert(out.end(), s.data.begin(), s.data.end());
    }
    // The table holds its own name as well, so this must come before the table is copied into the
    // file.
    uint32_t shstr_name = add_name(".shstrtab");
    uint32_t shstr_off = static_cast<uint32_t>(out.size());
    out.insert(out.end(), shstrtab.begin(), shstrtab.end());
    while (out.size() % 4)
      out.push_back(0);
    uint32_t shoff = static_cast<uint32_t>(out.size());
    // The two extra headers are the null header at index 0 and ".shstrtab" at the end.
    uint32_t shnum = static_cast<uint32_t>(sections.size() + 2);
    // The new bytes are zero, which already makes header 0 the null header; the loop fills the
    // headers from 1 on.
    out.resize(out.size() + 40 * shnum, 0);
    for (size_t i = 0; i < sections.size(); ++i) {
      const section &s = sections[i];
      size_t h = shoff + 40 * (i + 1);
      put32(out, h + SH_NAME, name_off[i]);
      put32(out, h + SH_TYPE, s.type);
      put32(out, h + SH_FLAGS, s.flags);
      put32(out, h + SH_ADDR, s.addr);
      put32(out, h + SH_OFFSET, offsets[i]);
      put32(out, h + SH_SIZE, s.type == 8 ? s.nobits_size : static_cast<uint32_t>(s.data.size()));
      put32(out, h + SH_LINK, s.link);
      put32(out, h + SH_INFO, s.info);
      put32(out, h + 32, s.align);
      put32(out, h + SH_ENTSIZE, s.entsize);
    }
    size_t h = shoff + 40 * (shnum - 1);
    put32(out, h + SH_NAME, shstr_name);
    put32(out, h + SH_TYPE, 3);
    put32(out, h + SH_OFFSET, shstr_off);
    put32(out, h + SH_SIZE, static_cast<uint32_t>(shstrtab.size()));
    put32(out, h + 32, 1);
    put32(out, E_SHOFF, shoff);
    put16(out, E_SHNUM, shnum);
    put16(out, E_SHSTRNDX, shnum - 1);
    return out;
  }
};

// Offset of section header INDEX of a file built above.
inline size_t shdr_at(const std::vector<unsigned char> &file, uint32_t index)
{
  return get32(file, E_SHOFF) + 40 * index;
}

// A temporary file that removes itself.
class temp_file {
 public:
  explicit temp_file(const std::vector<unsigned char> &bytes, const char *suffix = "")
  {
    char tmpl[] = "/tmp/kox-test-XXXXXX";
    int fd = mkstemp(tmpl);
    // mkstemp() writes the chosen name over the X's in tmpl, so the path is copied only after the
    // call.
    path_ = std::string(tmpl);
    if (fd >= 0) {
      if (!bytes.empty() &&
          write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        path_.clear();
      close(fd);
    }
    if (*suffix) {
      std::string p2 = path_ + suffix;
      rename(path_.c_str(), p2.c_str());
      // The destructor unlinks path_, so it has to follow the rename.
      path_ = p2;
    }
  }
  ~temp_file() { unlink(path_.c_str()); }
  // Two copies would hold the same path, and the first one destroyed would remove the file under
  // the other.
  temp_file(const temp_file &) = delete;
  temp_file &operator=(const temp_file &) = delete;
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};

} // namespace elfb

#endif
