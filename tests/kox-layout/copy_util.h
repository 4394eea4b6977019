// Copying an ELF executable section by section through the library's
// copy-private operations, as a file-copying tool does: the output gets one
// section per allocated input section (optionally moved or left out), the
// ELF private data and the program-header requests, then the contents.
#ifndef TESTS_KOX_LAYOUT_COPY_UTIL_H
#define TESTS_KOX_LAYOUT_COPY_UTIL_H

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kox/elf-kox.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace layout {

struct copy_options {
  std::map<std::string, kox_vma> moves; // section name -> added to vma and lma
  std::set<std::string> drops;          // sections left out of the copy
};

struct file_copy {
  kox *in = nullptr, *out = nullptr;
  std::vector<std::pair<kox_section *, kox_section *>> pairs;
  std::string error;
  // The output handle keeps a pointer to its file name.
  std::string out_name;

  file_copy() = default;
  file_copy(const file_copy &) = delete;
  file_copy &operator=(const file_copy &) = delete;
  ~file_copy()
  {
    if (out != nullptr)
      kox_close_all_done(out);
    if (in != nullptr)
      kox_close(in);
  }

  bool fail(const char *what)
  {
    error = std::string(what) + ": " + kox_errmsg(kox_get_error());
    return false;
  }

  // Opens IN_PATH and makes OUT_PATH's sections and segment requests.
  bool prepare(const std::string &in_path, const std::string &out_path, const copy_options &opt)
  {
    out_name = out_path;
    in = koxtest::open_kox(in_path);
    if (in == nullptr) {
      error = "input: " + koxtest::open_error();
      return false;
    }
    out = kox_openw(out_name.c_str(), "elf32-i386");
    if (out == nullptr || !kox_set_format(out, kox_object))
      return fail("output");
    out->target_vector->set_arch_mach(out, kox_arch_i386, 0);
    out->flags |= in->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT | KOX_DEMAND_PAGED);
    out->start_address = in->start_address;
    for (kox_section *s = in->sections; s != nullptr; s = s->next) {
      if ((s->flags & KOX_SEC_ALLOCATED) == 0 || opt.drops.count(s->name) != 0)
        continue;
      kox_section *o = kox_make_section_anyway(out, s->name);
      if (o == nullptr)
        return fail("section");
      kox_set_section_flags(out, o, s->flags & ~KOX_SEC_HAS_RELOCS);
      kox_set_section_size(out, o, s->size);
      auto mv = opt.moves.find(s->name);
      kox_vma delta = mv != opt.moves.end() ? mv->second : 0;
      o->vma = s->vma + delta;
      o->lma = s->lma + delta;
      o->alignment_power = s->alignment_power;
      if (!KOX_SEND(in, copy_private_section_data, (in, s, out, o)))
        return fail("section data");
      s->output_section = o;
      pairs.push_back({s, o});
    }
    if (!KOX_SEND(in, copy_private_kox_data, (in, out)))
      return fail("file data");
    if (!KOX_SEND(in, copy_private_header_data, (in, out)))
      return fail("program headers");
    return true;
  }

  // Writes the contents and closes the output.
  bool finish()
  {
    for (auto &[s, o] : pairs) {
      if ((s->flags & KOX_SEC_HAS_CONTENTS) == 0 || s->size == 0)
        continue;
      std::vector<unsigned char> buf(s->size);
      if (!kox_get_section_contents(in, s, buf.data(), 0, s->size))
        return fail("read contents");
      if (!kox_set_section_contents(out, o, buf.data(), 0, s->size))
        return fail("write contents");
    }
    bool ok = kox_close(out);
    out = nullptr;
    return ok || fail("close");
  }

  std::vector<elf_segment_request *> requests() const
  {
    std::vector<elf_segment_request *> r;
    for (elf_segment_request *m = elf_tdata(out)->segment_requests; m != nullptr; m = m->next)
      r.push_back(m);
    return r;
  }
};

} // namespace layout

#endif
