// Builds small i386 ELF core files for the tests: a header, program
// headers for one NOTE segment and optional LOAD segments, and the notes
// themselves, each of which a test may damage on purpose.
#ifndef TESTS_KOX2_CORE_BUILDER_H
#define TESTS_KOX2_CORE_BUILDER_H

#include <string>
#include <vector>

#include "tests/kox/elf_builder.h"

namespace coreb {

using bytes = std::vector<unsigned char>;

struct note {
  std::string name;
  uint32_t type;
  bytes desc;
  int32_t namesz = -1; // -1: the name's length + 1
  int32_t descsz = -1; // -1: the descriptor's length
};

inline bytes note_bytes(const note &n)
{
  bytes out(12, 0);
  uint32_t namesz =
      n.namesz >= 0 ? static_cast<uint32_t>(n.namesz) : static_cast<uint32_t>(n.name.size() + 1);
  elfb::put32(out, 0, namesz);
  elfb::put32(out, 4,
              n.descsz >= 0 ? static_cast<uint32_t>(n.descsz)
                            : static_cast<uint32_t>(n.desc.size()));
  elfb::put32(out, 8, n.type);
  for (char ch : n.name)
    out.push_back(static_cast<unsigned char>(ch));
  out.push_back(0);
  while (out.size() % 4)
    out.push_back(0);
  out.insert(out.end(), n.desc.begin(), n.desc.end());
  while (out.size() % 4)
    out.push_back(0);
  return out;
}

// A prstatus descriptor: signal, process id and 17 register words whose
// values start at REG0.
inline bytes prstatus(int sig, uint32_t pid, uint32_t reg0)
{
  bytes d(144, 0);
  elfb::put16(d, 12, static_cast<uint32_t>(sig));
  elfb::put32(d, 24, pid);
  for (int i = 0; i < 17; ++i)
    elfb::put32(d, 72 + 4 * i, reg0 + i);
  return d;
}

inline bytes prpsinfo(const std::string &fname, const std::string &args)
{
  bytes d(124, 0);
  for (size_t i = 0; i < fname.size() && i < 16; ++i)
    d[28 + i] = static_cast<unsigned char>(fname[i]);
  for (size_t i = 0; i < args.size() && i < 80; ++i)
    d[44 + i] = static_cast<unsigned char>(args[i]);
  return d;
}

struct load {
  uint32_t vaddr;
  bytes data;
};

struct core {
  bytes notes; // the NOTE segment's bytes
  std::vector<load> loads;
  uint32_t phentsize = 32;
  int64_t note_filesz = -1; // -1: the notes' length
  int32_t phnum = -1;       // -1: the real count

  bytes build() const
  {
    uint32_t nph = 1 + static_cast<uint32_t>(loads.size());
    bytes out(52 + 32 * nph, 0);
    const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 1, 1, 1, 0};
    memcpy(out.data(), ident, sizeof ident);
    elfb::put16(out, elfb::E_TYPE, 4);
    elfb::put16(out, elfb::E_MACHINE, 3);
    elfb::put32(out, 20, 1);
    elfb::put32(out, elfb::E_PHOFF, 52);
    elfb::put16(out, 40, 52);
    elfb::put16(out, elfb::E_PHENTSIZE, phentsize);
    elfb::put16(out, elfb::E_PHNUM, phnum >= 0 ? static_cast<uint32_t>(phnum) : nph);
    size_t ph = 52;
    elfb::put32(out, ph, 4);
    elfb::put32(out, ph + 4, static_cast<uint32_t>(out.size()));
    elfb::put32(out, ph + 16,
                note_filesz >= 0 ? static_cast<uint32_t>(note_filesz)
                                 : static_cast<uint32_t>(notes.size()));
    out.insert(out.end(), notes.begin(), notes.end());
    for (size_t i = 0; i < loads.size(); ++i) {
      ph = 52 + 32 * (i + 1);
      while (out.size() % 4)
        out.push_back(0);
      elfb::put32(out, ph, 1);
      elfb::put32(out, ph + 4, static_cast<uint32_t>(out.size()));
      elfb::put32(out, ph + 8, loads[i].vaddr);
      elfb::put32(out, ph + 16, static_cast<uint32_t>(loads[i].data.size()));
      elfb::put32(out, ph + 20, static_cast<uint32_t>(loads[i].data.size()));
      elfb::put32(out, ph + 24, 6);
      out.insert(out.end(), loads[i].data.begin(), loads[i].data.end());
    }
    return out;
  }
};

inline bytes notes_of(const std::vector<note> &list)
{
  bytes out;
  for (const note &n : list) {
    bytes b = note_bytes(n);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

} // namespace coreb

#endif
