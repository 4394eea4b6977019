// Checked access to the loaded mdebug tables: every file, symbol,
// procedure, auxiliary, string and relative-file index is tested against
// its table before the entry is converted.

#include <cstdio>
#include <string>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/readers/mdebug/mdebug-internal.h"

// Holds the one reader state, made on the first call, that the lookups below share with the symbol
// reader. mdebug_expand_psymtab points it at an object file's tables before any symbol is read, so
// the lookups depend on which file was set last.
mdebug_state &mdebug_cur(void)
{
  static mdebug_state state;
  return state;
}

static bool in_table(int64_t i, int64_t count)
{
  return i >= 0 && i < count;
}

// Uses the table of converted entries if there is one, and otherwise converts the single entry
// from its external form. On failure out is left untouched.
bool mdebug_get_fdr(int f, FDR *out)
{
  mdebug_state &st = mdebug_cur();
  const ecoff_debug_info *info = st.info;
  if (!in_table(f, info->symbolic_header.ifdMax))
    return false;
  if (info->fdr != nullptr)
    *out = info->fdr[f];
  else
    st.swap->swap_fdr_in(st.abfd, info->external_fdr + f * st.swap->external_fdr_size, out);
  return true;
}

bool mdebug_get_local_sym(const FDR &fh, int64_t j, SYMR *out)
{
  mdebug_state &st = mdebug_cur();
  // Widened before the addition, so that a large base and index cannot overflow an int.
  int64_t abs = static_cast<int64_t>(fh.isymBase) + j;
  // Both tests are needed. With csym 5, index 5 may well lie in the table, but it belongs to
  // another file; the second test catches a file whose own base or count is wrong.
  if (!in_table(j, fh.csym) || !in_table(abs, st.info->symbolic_header.isymMax))
    return false;
  st.swap->swap_sym_in(st.abfd, st.info->external_sym + abs * st.swap->external_sym_size, out);
  return true;
}

bool mdebug_get_ext(int64_t i, EXTR *out)
{
  mdebug_state &st = mdebug_cur();
  if (!in_table(i, st.info->symbolic_header.iextMax))
    return false;
  st.swap->swap_ext_in(st.abfd, st.info->external_ext + i * st.swap->external_ext_size, out);
  return true;
}

bool mdebug_get_pdr(const FDR &fh, int64_t k, PDR *out)
{
  mdebug_state &st = mdebug_cur();
  int64_t abs = static_cast<int64_t>(fh.ipdFirst) + k;
  if (!in_table(k, fh.cpd) || !in_table(abs, st.info->symbolic_header.ipdMax))
    return false;
  st.swap->swap_pdr_in(st.abfd, st.info->external_pdr + abs * st.swap->external_pdr_size, out);
  return true;
}

bool mdebug_aux_in_range(int64_t base, int64_t i)
{
  // Testing i by itself stops a negative index that a large base would bring back into the table.
  return in_table(base + i, mdebug_cur().info->symbolic_header.iauxMax) && i >= 0;
}

bool mdebug_get_tir(int64_t base, int64_t i, int bigend, TIR *out)
{
  mdebug_state &st = mdebug_cur();
  if (!mdebug_aux_in_range(base, i))
    return false;
  // An auxiliary entry takes four bytes, so base 10 and index 3 give byte 52. The byte order is
  // passed in because it is set per file.
  st.swap->swap_tir_in(bigend, st.info->external_aux + 4 * (base + i), out);
  return true;
}

bool mdebug_get_rndx(int64_t base, int64_t i, int bigend, RNDXR *out)
{
  mdebug_state &st = mdebug_cur();
  if (!mdebug_aux_in_range(base, i))
    return false;
  st.swap->swap_rndx_in(bigend, st.info->external_aux + 4 * (base + i), out);
  return true;
}

// A bad index yields 0, which the caller cannot tell from a stored 0.
uint32_t mdebug_get_aux_number(int64_t base, int64_t i, int bigend)
{
  if (!mdebug_aux_in_range(base, i))
    return 0;
  return ecoff_aux_number(mdebug_cur().info, base + i, bigend);
}

const char *mdebug_local_string(const FDR &fh, int64_t iss)
{
  const ecoff_debug_info *info = mdebug_cur().info;
  int64_t abs = static_cast<int64_t>(fh.issBase) + iss;
  // A negative offset is refused even where the file's base would make the sum valid.
  if (iss < 0 || !in_table(abs, info->symbolic_header.issMax))
    return nullptr;
  // The string space ends in a NUL (checked when it was loaded).
  return info->ss + abs;
}

const char *mdebug_ext_string(int64_t iss)
{
  const ecoff_debug_info *info = mdebug_cur().info;
  if (!in_table(iss, info->symbolic_header.issExtMax))
    return nullptr;
  return info->ssext + iss;
}

// Never returns null: a bad offset is reported and gives a placeholder, so callers can pass the
// result straight to strlen or strcmp.
const char *mdebug_sym_name(const FDR *fh, const SYMR &sym)
{
  const char *name = fh != nullptr ? mdebug_local_string(*fh, sym.iss) : mdebug_ext_string(sym.iss);
  if (name == nullptr) {
    complaint(&symfile_complaints, "bad string offset %ld for a symbol in %s",
              static_cast<long>(sym.iss), mdebug_cur().module);
    return "<bad string>";
  }
  return name;
}

const char *mdebug_fdr_name(const FDR &fh)
{
  if (fh.rss == -1)
    return "<stripped file>";
  if (fh.rss == 0)
    return "<NFY>";
  const char *name = mdebug_local_string(fh, fh.rss);
  return name != nullptr ? name : "<bad file name>";
}

// Turns a file number as used inside file f into an index of the whole table, or -1. With rfdBase
// 0 the number is the index already; otherwise it is looked up in the relative file table.
int mdebug_file_of_rfd(int f, int64_t rf, int64_t *raw)
{
  mdebug_state &st = mdebug_cur();
  FDR fh;
  if (raw != nullptr)
    *raw = -1;
  if (!mdebug_get_fdr(f, &fh))
    return -1;
  int64_t n = rf;
  if (fh.rfdBase != 0) {
    int64_t abs = static_cast<int64_t>(fh.rfdBase) + rf;
    if (rf < 0 || !in_table(abs, st.info->symbolic_header.crfd))
      return -1;
    int32_t v;
    st.swap->swap_rfd_in(st.abfd, st.info->external_rfd + abs * st.swap->external_rfd_size, &v);
    n = v;
  }
  // Stored before the range test, so a caller can still see the number that was rejected.
  if (raw != nullptr)
    *raw = n;
  return in_table(n, st.info->symbolic_header.ifdMax) ? static_cast<int>(n) : -1;
}

// A range [BASE, BASE + COUNT) of a table of MAX entries.
static bool range_ok(int64_t base, int64_t count, int64_t max)
{
  // An empty range is accepted whatever its base, since nothing will be read from it.
  if (count == 0)
    return true;
  // Subtracting avoids a sum that could overflow: with base 90 and max 100, a count of 10 passes
  // and 11 fails.
  return base >= 0 && count > 0 && base <= max && count <= max - base;
}

// Returns null if every range fits, or else a message about the first that does not. The text sits
// in a static string, so it holds only until the next failing check.
const char *mdebug_check_fdr(const FDR &fh)
{
  static std::string why;
  const HDRR &h = mdebug_cur().info->symbolic_header;
  struct {
    const char *what;
    int64_t base, count, max;
  } ranges[] = {
      {"local symbols", fh.isymBase, fh.csym, h.isymMax},
      {"strings", fh.issBase, fh.cbSs, h.issMax},
      {"auxiliary entries", fh.iauxBase, fh.caux, h.iauxMax},
      {"procedure descriptors", fh.ipdFirst, fh.cpd, h.ipdMax},
      // A file without a relative file table names files directly.
      {"relative file indexes", fh.rfdBase, fh.rfdBase != 0 ? fh.crfd : 0, h.crfd},
      {"line numbers", fh.cbLineOffset, fh.cbLine, h.cbLine},
  };
  for (const auto &r : ranges) {
    if (!range_ok(r.base, r.count, r.max)) {
      char buf[200];
      std::snprintf(buf, sizeof buf, "%s %lld..%lld lie outside the %lld of the tables", r.what,
                    static_cast<long long>(r.base), static_cast<long long>(r.base) + r.count - 1,
                    static_cast<long long>(r.max));
      why = buf;
      return why.c_str();
    }
  }
  return nullptr;
}
