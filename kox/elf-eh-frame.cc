// Exception frames.  Records are length-prefixed CIEs and FDEs; pointers
// use the DW_EH_PE encodings.  Every field read is checked against the
// record and the section, so a damaged section is refused, not walked off.
#include "kox/elf-eh-frame.h"
#include "kox/libkox.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr unsigned char DW_EH_PE_omit = 0xff, DW_EH_PE_absptr = 0, DW_EH_PE_pcrel = 0x10,
                        DW_EH_PE_textrel = 0x20, DW_EH_PE_datarel = 0x30,
                        DW_EH_PE_aligned = 0x50, DW_EH_PE_indirect = 0x80;

struct reader {
  kox *abfd;
  const unsigned char *start, *p, *end;
  bool bad = false;
  bool need(uint64_t n)
  {
    if (bad || static_cast<uint64_t>(end - p) < n)
      return !(bad = true);
    return true;
  }
  unsigned u8() { return need(1) ? *p++ : 0; }
  uint64_t uleb()
  {
    uint64_t r = 0;
    unsigned shift = 0, b;
    do {
      if (!need(1))
        return 0;
      b = *p++;
      if (shift < 64)
        r |= uint64_t{b & 0x7f} << shift;
      shift += 7;
    } while (b & 0x80);
    return r;
  }
  void sleb() { uleb(); }
  // Moves to the next multiple of 4 from the section start.
  void skip_to_align(uint32_t at)
  {
    uint32_t pad = (4 - at % 4) % 4;
    if (need(pad))
      p += pad;
  }
  // A pointer of ENCODING's width; its value as stored.
  bool pointer(unsigned char encoding, uint32_t *value)
  {
    unsigned width;
    switch (encoding & 7) {
    case 0: width = 4; break;
    case 2: width = 2; break;
    case 3: width = 4; break;
    case 4: width = 8; break;
    default: return !(bad = true);
    }
    if (!need(width))
      return false;
    uint64_t v = width == 2 ? abfd->target_vector->getx16(p)
                 : width == 4 ? abfd->target_vector->getx32(p) : abfd->target_vector->getx64(p);
    if ((encoding & 8) && width == 2)
      v = static_cast<uint64_t>(static_cast<int16_t>(v));
    p += width;
    *value = static_cast<uint32_t>(v);
    return true;
  }
};

bool supported(unsigned char encoding)
{
  if (encoding == DW_EH_PE_omit)
    return true;
  unsigned w = encoding & 7;
  return (w == 0 || w == 2 || w == 3 || w == 4) && (encoding & 0x60) != 0x60;
}

bool give_up()
{
  kox_set_error(kox_error_bad_value);
  return false;
}

}  // namespace

bool _kox_elf_parse_eh_frame(kox *abfd, kox_section *sec, const unsigned char *contents,
                             kox_size_type size, std::vector<eh_frame_entry> *entries)
{
  entries->clear();
  kox_section *got = kox_get_section_by_name(abfd, ".got");
  bool have_cie = false;
  std::map<uint32_t, size_t> cies;  // CIE offset -> its entry
  unsigned char fde_enc = DW_EH_PE_absptr, lsda_enc = DW_EH_PE_omit;
  uint32_t off = 0;
  while (off < size) {
    if (size - off < 4)
      return give_up();
    uint32_t length = abfd->target_vector->getx32(contents + off);
    if (length == 0) {
      entries->push_back({false, off, 4, 0, 0, 0, 0, 0});
      break;
    }
    if (length == 0xffffffff || length > size - off - 4 || length < 4)
      return give_up();
    reader r{abfd, contents, contents + off + 8, contents + off + 4 + length};
    uint32_t id = abfd->target_vector->getx32(contents + off + 4);
    eh_frame_entry e{};
    e.offset = off;
    e.size = length + 4;
    if (id == 0) {
      e.cie = true;
      unsigned version = r.u8();
      if (version != 1 && version != 3)
        return give_up();
      const unsigned char *aug = r.p;
      const void *nul = r.need(1) ? memchr(r.p, 0, static_cast<size_t>(r.end - r.p)) : nullptr;
      if (nul == nullptr || static_cast<const unsigned char *>(nul) - aug > 19)
        return give_up();
      std::string augmentation(reinterpret_cast<const char *>(aug));
      r.p = static_cast<const unsigned char *>(nul) + 1;
      if (augmentation.compare(0, 2, "eh") == 0)
        r.need(4) && (r.p += 4);
      r.uleb();
      r.sleb();
      if (version == 1)
        r.u8();
      else
        r.uleb();
      fde_enc = DW_EH_PE_absptr;
      lsda_enc = DW_EH_PE_omit;
      e.per_encoding = DW_EH_PE_omit;
      if (augmentation.compare(0, 2, "eh") != 0) {
        size_t i = 0;
        if (!augmentation.empty() && augmentation[0] == 'z') {
          r.uleb();
          i = 1;
        }
        for (; i < augmentation.size() && !r.bad; ++i) {
          switch (augmentation[i]) {
          case 'L':
            lsda_enc = static_cast<unsigned char>(r.u8());
            if (!supported(lsda_enc))
              return give_up();
            break;
          case 'R':
            fde_enc = static_cast<unsigned char>(r.u8());
            if (!supported(fde_enc))
              return give_up();
            break;
          case 'P': {
            e.per_encoding = static_cast<unsigned char>(r.u8());
            if (!supported(e.per_encoding))
              return give_up();
            if ((e.per_encoding & 0x70) == DW_EH_PE_aligned) {
              uint32_t at = static_cast<uint32_t>(r.p - contents);
              r.skip_to_align(at);
            }
            uint32_t ignored;
            r.pointer(e.per_encoding, &ignored);
            break;
          }
          case 'S':
            break;
          default:
            return give_up();
          }
        }
      }
      if (r.bad)
        return give_up();
      e.fde_encoding = fde_enc;
      e.lsda_encoding = lsda_enc;
      have_cie = true;
      cies[off] = entries->size();
    } else {
      // The id is the distance back to the FDE's CIE.  In a linked file
      // FDEs share CIEs, so it need not be the most recent one.
      if (!have_cie || id > off + 4)
        return give_up();
      uint32_t cie_at = off + 4 - id;
      auto found = cies.find(cie_at);
      if (found == cies.end())
        return give_up();
      const eh_frame_entry *cie = &(*entries)[found->second];
      e.cie_offset = cie_at;
      fde_enc = cie->fde_encoding;
      e.fde_encoding = fde_enc;
      e.lsda_encoding = cie->lsda_encoding;
      uint32_t field = off + 8;
      uint32_t value;
      if (!r.pointer(fde_enc, &value))
        return give_up();
      switch (fde_enc & 0x70) {
      case DW_EH_PE_absptr:
        e.initial_loc = value;
        break;
      case DW_EH_PE_pcrel:
        e.initial_loc = value + sec->vma + field;
        break;
      case DW_EH_PE_datarel:
        if (got == nullptr)
          return give_up();
        e.initial_loc = value + got->vma;
        break;
      default:
        // Text-relative, aligned and indirect pointers have no place in a
        // search table.
        return give_up();
      }
      if (fde_enc & DW_EH_PE_indirect)
        return give_up();
    }
    entries->push_back(e);
    off += length + 4;
  }
  return true;
}

bool _kox_elf_build_eh_frame_hdr(kox *abfd, kox_section *eh_frame, kox_vma hdr_vma,
                                 std::vector<unsigned char> *out)
{
  kox_size_type size = kox_section_read_size(eh_frame);
  // The size comes from the file: refuse one the file cannot hold before a
  // buffer of that size is made.
  kox_size_type filesize = kox_get_size(abfd);
  if (!_kox_section_size_plausible(abfd, eh_frame) || (filesize != 0 && size > filesize)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  std::vector<unsigned char> contents(size);
  if (size != 0 && !kox_get_section_contents(abfd, eh_frame, contents.data(), 0, size))
    return false;
  std::vector<eh_frame_entry> entries;
  bool table = _kox_elf_parse_eh_frame(abfd, eh_frame, contents.data(), size, &entries);
  std::vector<std::pair<kox_vma, kox_vma>> pairs;
  if (table)
    for (const eh_frame_entry &e : entries)
      if (!e.cie && e.size > 4)
        pairs.push_back({e.initial_loc, eh_frame->vma + e.offset});
  std::sort(pairs.begin(), pairs.end());
  out->assign(8, 0);
  (*out)[0] = 1;
  (*out)[1] = 0x1b;  // PC-relative, signed 4 bytes
  (*out)[2] = table ? 0x03 : 0xff;
  (*out)[3] = table ? 0x3b : 0xff;
  abfd->target_vector->putx32(eh_frame->vma - (hdr_vma + 4), out->data() + 4);
  if (!table)
    return true;
  out->resize(12 + 8 * pairs.size());
  abfd->target_vector->putx32(static_cast<uint32_t>(pairs.size()), out->data() + 8);
  for (size_t i = 0; i < pairs.size(); ++i) {
    abfd->target_vector->putx32(pairs[i].first - hdr_vma, out->data() + 12 + 8 * i);
    abfd->target_vector->putx32(pairs[i].second - hdr_vma, out->data() + 16 + 8 * i);
  }
  return true;
}
