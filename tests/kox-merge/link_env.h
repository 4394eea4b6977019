// A small link bench for the section editors: input objects opened from
// files (compiled fixtures or ELF images built in memory), an ELF output
// file with named output sections, an ELF link table, and reading the
// written output back.
#ifndef TESTS_KOX_MERGE_LINK_ENV_H
#define TESTS_KOX_MERGE_LINK_ENV_H

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-link.h"
#include "kox/kox.h"
#include "kox/libkox.h"
#include "tests/kox/elf_builder.h"
#include "tests/support/kox-open.h"

namespace kmt {

using bytes = std::vector<unsigned char>;

inline bytes str_bytes(const std::string &s)
{
  return bytes(s.begin(), s.end());
}

// Messages the library reports while a test runs (format strings).
inline std::vector<std::string> &messages()
{
  static std::vector<std::string> m;
  return m;
}

inline void record_message(const char *format, ...)
{
  messages().push_back(format);
}

class message_capture {
 public:
  message_capture() : old_(kox_set_error_handler(record_message)) { messages().clear(); }
  ~message_capture() { kox_set_error_handler(old_); }
  bool saw(const std::string &part) const
  {
    for (const std::string &m : messages())
      if (m.find(part) != std::string::npos)
        return true;
    return false;
  }

 private:
  kox_error_handler_type old_;
};

inline std::string fixture(const char *name)
{
  return std::string(KOX_MERGE_FIXTURE_DIR) + "/" + name;
}

// Input objects of one link, chained as the linker chains them.
class link_env {
 public:
  link_env()
  {
    out_file_ = std::make_unique<elfb::temp_file>(bytes{});
    out = kox_openw(out_file_->path(), "elf32-i386");
    if (out != nullptr)
      kox_set_format(out, kox_object);
    if (out != nullptr) {
      info.hash = _kox_elf_link_hash_table_create(out);
      table_ = info.hash != nullptr ? elf_link_table(&info) : nullptr;
    }
  }

  ~link_env()
  {
    if (out != nullptr)
      kox_close(out);
    for (kox *in : inputs_)
      kox_close(in);
    if (table_ != nullptr) {
      kox_hash_table_free(&table_->root.table);
      free(table_);
    }
  }

  link_env(const link_env &) = delete;
  link_env &operator=(const link_env &) = delete;

  elf_link_symbol_table *table() { return table_; }
  const char *out_path() const { return out_file_->path(); }

  // Opens an input object; null when it is not recognised (the reason is in
  // koxtest::open_error()).
  kox *open(const std::string &path)
  {
    kox *in = koxtest::open_kox(path, kox_object, "elf32-i386");
    if (in == nullptr)
      return nullptr;
    // Detection falls back to every vector when the named one refuses the
    // file; a link takes ELF inputs only.
    if (in->target_vector->flavour != kox_flavour_elf) {
      koxtest::open_error() = path + " is not an ELF object";
      kox_close(in);
      return nullptr;
    }
    if (!inputs_.empty())
      inputs_.back()->next_link_input = in;
    else
      info.input_kox = in;
    inputs_.push_back(in);
    return in;
  }

  // An input made from an ELF image built in memory.
  kox *open_built(const elfb::builder &b)
  {
    built_.push_back(std::make_unique<elfb::temp_file>(b.build()));
    return open(built_.back()->path());
  }

  // The output section called NAME (made on first use); every input
  // section of that name that is not yet placed goes into it.
  kox_section *output(const char *name)
  {
    kox_section *os = kox_get_section_by_name(out, name);
    if (os == nullptr) {
      os = kox_make_section(out, name);
      os->flags = KOX_SEC_HAS_CONTENTS;
    }
    for (kox *in : inputs_)
      for (kox_section *s = in->sections; s != nullptr; s = s->next)
        if (s->output_section == nullptr && std::string(s->name) == name)
          s->output_section = os;
    return os;
  }

  // Places the non-excluded input sections of OS one after the other,
  // aligned, in input order, and sizes OS.
  void lay_out(kox_section *os)
  {
    kox_size_type at = 0;
    for (kox *in : inputs_)
      for (kox_section *s = in->sections; s != nullptr; s = s->next) {
        if (s->output_section != os || (s->flags & KOX_SEC_EXCLUDED) != 0)
          continue;
        uint64_t a = uint64_t{1} << std::min(s->alignment_power, 32u);
        at = static_cast<kox_size_type>((at + a - 1) & ~(a - 1));
        s->output_offset = at;
        at += s->size;
      }
    os->size = at;
  }

  // File positions of the output are fixed by a first empty write.
  bool start_output()
  {
    return out->sections != nullptr && kox_set_section_contents(out, out->sections, nullptr, 0, 0);
  }

  // Closes the output and reads its section NAME back.
  bool finish(std::map<std::string, bytes> &sections)
  {
    bool ok = kox_close(out);
    out = nullptr;
    if (!ok)
      return false;
    kox *back = koxtest::open_kox(out_file_->path(), kox_object, "elf32-i386");
    if (back == nullptr)
      return false;
    for (kox_section *s = back->sections; s != nullptr; s = s->next) {
      bytes b(s->size);
      if (s->size != 0 && !kox_get_section_contents(back, s, b.data(), 0, s->size)) {
        kox_close(back);
        return false;
      }
      sections[s->name] = b;
    }
    kox_close(back);
    return true;
  }

  kox *out = nullptr;
  kox_link_request info{};

 private:
  std::unique_ptr<elfb::temp_file> out_file_;
  std::vector<std::unique_ptr<elfb::temp_file>> built_;
  std::vector<kox *> inputs_;
  elf_link_symbol_table *table_ = nullptr;
};

// Raw contents of a section of an input.
inline bytes contents_of(kox *abfd, kox_section *s)
{
  kox_size_type n = kox_section_read_size(s);
  bytes b(n);
  if (n != 0 && !kox_get_section_contents(abfd, s, b.data(), 0, n))
    b.clear();
  return b;
}

} // namespace kmt

#endif
