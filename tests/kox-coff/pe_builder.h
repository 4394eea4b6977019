// Builds small PE files byte by byte for the COFF/PE tests: an MS-DOS header
// with the PE signature at a chosen offset, the COFF file header, an
// optional header for images, section headers, contents, relocations, line
// numbers, the symbol table and the string table.  The positions of every
// table are recorded so that a test can damage exactly one field.
#ifndef TESTS_KOX_COFF_PE_BUILDER_H
#define TESTS_KOX_COFF_PE_BUILDER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace petest {

inline void put16(std::string &s, size_t at, uint32_t v)
{
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string &s, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::string le16(uint32_t v)
{
  std::string s(2, '\0');
  put16(s, 0, v);
  return s;
}
inline std::string le32(uint32_t v)
{
  std::string s(4, '\0');
  put32(s, 0, v);
  return s;
}

// One 10-byte relocation record.
inline std::string reloc(uint32_t address, int32_t symbol, uint16_t type)
{
  return le32(address) + le32(static_cast<uint32_t>(symbol)) + le16(type);
}
// One 6-byte line-number record.
inline std::string line(uint32_t addr_or_index, uint16_t lineno)
{
  return le32(addr_or_index) + le16(lineno);
}

struct section {
  std::string name;
  uint32_t characteristics = 0x60000020;
  uint32_t vaddr = 0;
  uint32_t vsize = 0;
  std::string data;
  std::string relocs; // records, count taken from the size
  std::string lines;  // records, count taken from the size
};

struct positions {
  size_t file_header = 0;
  size_t optional_header = 0;
  std::vector<size_t> section_headers;
  std::vector<size_t> contents;
  std::vector<size_t> relocs;
  std::vector<size_t> lines;
  size_t symbols = 0;
  size_t strings = 0;
};

struct pe_file {
  uint32_t sigpos = 128;
  bool image = false;
  // A plain COFF object: the file header at offset 0, no MS-DOS header or
  // PE signature in front.
  bool plain = false;
  uint16_t characteristics = 0;
  uint32_t image_base = 0x400000;
  uint32_t entry = 0;
  std::vector<section> sections;
  std::string symbols; // raw 18-byte entries
  uint32_t symbol_count = 0;
  std::string strings; // the string table after its size field
  bool with_string_table = true;

  // Adds a string to the table; its offset (counted from the size field).
  uint32_t add_string(const std::string &s)
  {
    uint32_t off = static_cast<uint32_t>(4 + strings.size());
    strings += s;
    strings.push_back('\0');
    return off;
  }

  // Adds a symbol entry; its table index.
  uint32_t symbol(const std::string &name, uint32_t value, int16_t scnum, uint16_t type,
                  uint8_t sclass, uint8_t naux = 0)
  {
    std::string e(18, '\0');
    if (name.size() > 8) {
      put32(e, 4, add_string(name));
    } else {
      memcpy(&e[0], name.data(), name.size());
    }
    put32(e, 8, value);
    put16(e, 12, static_cast<uint16_t>(scnum));
    put16(e, 14, type);
    e[16] = static_cast<char>(sclass);
    e[17] = static_cast<char>(naux);
    symbols += e;
    return symbol_count++;
  }
  // Adds an auxiliary entry of 18 raw bytes (padded with zeros).
  void aux(std::string bytes)
  {
    bytes.resize(18, '\0');
    symbols += bytes;
    ++symbol_count;
  }

  std::string build(positions *pos = nullptr) const
  {
    positions p;
    std::string f;
    if (!plain) {
      f.assign(64, '\0');
      f[0] = 'M';
      f[1] = 'Z';
      put32(f, 60, sigpos);
      while (f.size() < sigpos)
        f.push_back(static_cast<char>(0x90));
      f += "PE";
      f += std::string(2, '\0');
    }
    p.file_header = f.size();
    f += std::string(20, '\0');
    const size_t opt = image ? 224 : 0;
    p.optional_header = f.size();
    f += std::string(opt, '\0');
    std::string strtab = strings;
    std::vector<std::string> names;
    for (const section &s : sections) {
      if (s.name.size() > 8) {
        names.push_back("/" + std::to_string(4 + strtab.size()));
        strtab += s.name;
        strtab.push_back('\0');
      } else {
        names.push_back(s.name);
      }
    }
    for (size_t i = 0; i < sections.size(); ++i) {
      p.section_headers.push_back(f.size());
      f += std::string(40, '\0');
    }
    for (const section &s : sections) {
      p.contents.push_back(s.data.empty() ? 0 : f.size());
      f += s.data;
    }
    for (const section &s : sections) {
      p.relocs.push_back(s.relocs.empty() ? 0 : f.size());
      f += s.relocs;
    }
    for (const section &s : sections) {
      p.lines.push_back(s.lines.empty() ? 0 : f.size());
      f += s.lines;
    }
    // A string table without symbols still needs the pointer to find it.
    p.symbols = symbol_count || (with_string_table && !strtab.empty()) ? f.size() : 0;
    f += symbols;
    p.strings = f.size();
    if (with_string_table)
      f += le32(static_cast<uint32_t>(4 + strtab.size())) + strtab;

    put16(f, p.file_header, 0x14C);
    put16(f, p.file_header + 2, static_cast<uint32_t>(sections.size()));
    put32(f, p.file_header + 4, 0x5F5E1000);
    put32(f, p.file_header + 8, static_cast<uint32_t>(p.symbols));
    put32(f, p.file_header + 12, symbol_count);
    put16(f, p.file_header + 16, static_cast<uint32_t>(opt));
    put16(f, p.file_header + 18, characteristics | (image ? 0x0102 : 0));
    if (image) {
      const size_t o = p.optional_header;
      put16(f, o, 0x10B);
      put32(f, o + 16, entry);
      put32(f, o + 28, image_base);
      put32(f, o + 32, 0x1000);
      put32(f, o + 36, 0x200);
      put16(f, o + 68, 10);
      put32(f, o + 92, 16);
    }
    for (size_t i = 0; i < sections.size(); ++i) {
      const section &s = sections[i];
      const size_t h = p.section_headers[i];
      memcpy(&f[h], names[i].data(), names[i].size() < 8 ? names[i].size() : 8);
      put32(f, h + 8, s.vsize);
      put32(f, h + 12, s.vaddr);
      put32(f, h + 16, static_cast<uint32_t>(s.data.size()));
      put32(f, h + 20, static_cast<uint32_t>(p.contents[i]));
      put32(f, h + 24, static_cast<uint32_t>(p.relocs[i]));
      put32(f, h + 28, static_cast<uint32_t>(p.lines[i]));
      put16(f, h + 32, static_cast<uint32_t>(s.relocs.size() / 10));
      put16(f, h + 34, static_cast<uint32_t>(s.lines.size() / 6));
      put32(f, h + 36, s.characteristics);
    }
    if (pos != nullptr)
      *pos = p;
    return f;
  }
};

} // namespace petest

#endif
