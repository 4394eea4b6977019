// Hand-built call-frame sections for the tests: a little-endian byte image
// with the entry layouts of ".eh_frame" and ".debug_frame", whose lengths
// and CIE pointers are filled in when an entry is closed, so that a test
// states only what it is about (and damages just that).
#ifndef TESTS_CFI_CFI_IMAGE_H
#define TESTS_CFI_CFI_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace cfitest {

struct cfi_image {
  std::vector<unsigned char> b;
  bool eh = true; // ".eh_frame" layout (relative CIE pointers, CIE id 0)

  size_t size() const { return b.size(); }
  void u8(uint64_t v) { b.push_back(static_cast<unsigned char>(v)); }
  void put(uint64_t v, int n)
  {
    for (int i = 0; i < n; ++i)
      u8(v >> (8 * i));
  }
  void u16(uint64_t v) { put(v, 2); }
  void u32(uint64_t v) { put(v, 4); }
  void u64(uint64_t v) { put(v, 8); }
  void uleb(uint64_t v)
  {
    do {
      unsigned char c = v & 0x7f;
      v >>= 7;
      u8(v ? (c | 0x80) : c);
    } while (v);
  }
  void sleb(int64_t v)
  {
    bool more = true;
    while (more) {
      unsigned char c = v & 0x7f;
      v >>= 7;
      more = !((v == 0 && !(c & 0x40)) || (v == -1 && (c & 0x40)));
      u8(more ? (c | 0x80) : c);
    }
  }
  void str(const std::string &s)
  {
    b.insert(b.end(), s.begin(), s.end());
    u8(0);
  }
  void bytes(const std::vector<unsigned char> &v) { b.insert(b.end(), v.begin(), v.end()); }
  void set32(size_t at, uint32_t v)
  {
    for (int i = 0; i < 4; ++i)
      b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }

  // ---- Entries.  open_* writes the length and the id/pointer field and
  // returns the entry's offset; close() patches the length.
  size_t open_ = 0;
  bool open64_ = false;

  size_t open_cie(bool dwarf64 = false)
  {
    open_ = size();
    open64_ = dwarf64;
    if (dwarf64) {
      u32(0xffffffff);
      u64(0);
      if (eh)
        u64(0);
      else
        u64(~uint64_t{0});
    } else {
      u32(0);
      u32(eh ? 0 : 0xffffffff);
    }
    return open_;
  }
  // An FDE of the CIE at CIE_OFFSET.
  size_t open_fde(size_t cie_offset, bool dwarf64 = false)
  {
    open_ = size();
    open64_ = dwarf64;
    size_t field = open_ + (dwarf64 ? 12 : 4);
    uint64_t ptr = eh ? field - cie_offset : cie_offset;
    if (dwarf64) {
      u32(0xffffffff);
      u64(0);
      u64(ptr);
    } else {
      u32(0);
      u32(static_cast<uint32_t>(ptr));
    }
    return open_;
  }
  // Pads the entry with DW_CFA_nop to a multiple of 4 bytes, as producers
  // do (unless PAD is false), and patches its length.
  void close(bool pad = true)
  {
    while (pad && (size() - open_) % 4 != 0)
      u8(0);
    if (open64_) {
      uint64_t len = size() - open_ - 12;
      for (int i = 0; i < 8; ++i)
        b[open_ + 4 + i] = static_cast<unsigned char>(len >> (8 * i));
    } else {
      set32(open_, static_cast<uint32_t>(size() - open_ - 4));
    }
  }

  // A usual CIE: version VERSION, augmentation AUG (with "R" the encoding
  // ENC follows in the augmentation data), code alignment 1, data
  // alignment -4, return address column 8, CFA = esp+4, eip at cfa-4.
  size_t cie(const std::string &aug = "zR", uint8_t enc = 0x1b, int version = 1)
  {
    size_t at = open_cie();
    u8(version);
    str(aug);
    uleb(1);
    sleb(-4);
    if (version == 1)
      u8(8);
    else
      uleb(8);
    if (!aug.empty() && aug[0] == 'z') {
      std::vector<unsigned char> data;
      for (char c : aug.substr(1))
        if (c == 'R')
          data.push_back(enc);
      uleb(data.size());
      bytes(data);
    }
    initial_rules();
    close();
    return at;
  }
  void initial_rules()
  {
    u8(0x0c); // def_cfa esp+4
    uleb(4);
    uleb(4);
    u8(0x80 | 8); // eip at cfa-4
    uleb(1);
  }

  // An FDE for [START, START+RANGE) with the program PROG, for a CIE made
  // by cie() (with "z"; ENC is that CIE's encoding; absolute 4-byte values
  // are written for encoding 0, pc-relative ones for 0x1b).
  size_t fde(size_t cie_at, uint32_t start, uint32_t range,
             const std::vector<unsigned char> &prog = {}, uint8_t enc = 0x1b, bool z = true,
             uint32_t section_addr = 0)
  {
    size_t at = open_fde(cie_at);
    if (enc == 0x1b)
      u32(start - (section_addr + static_cast<uint32_t>(size())));
    else
      u32(start);
    u32(range);
    if (z)
      uleb(0);
    bytes(prog);
    close();
    return at;
  }
};

} // namespace cfitest

#endif
