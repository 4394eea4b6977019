// The packed line numbers of an mdebug file: each procedure's bytes hold,
// per byte, a line delta in the high four bits (-8 escapes to a 16-bit
// big-endian delta in the next two bytes) and a count of further
// instructions in the low four; the address advances in 4-byte
// instructions.

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/readers/mdebug/mdebug-internal.h"
#include "debugger/symbols/symtab.h"
#include "utility/byte-reader.h"

namespace {

// Records LINE at instruction ADR unless it repeats the line before.
void add_line(linetable *lt, int line, CORE_ADDR adr, int &last)
{
  if (line == 0)
    line = 1;
  if (lt->nitems > 0 && last == line)
    return;
  lt->item[lt->nitems].line = line;
  lt->item[lt->nitems].pc = adr << 2;
  lt->nitems++;
  last = line;
}

} // namespace

void mdebug_read_lines(const FDR &fh, const PDR *pdrs, int npdr, linetable *lt, int maxlines,
                       partial_symtab *pst, CORE_ADDR lowest_pdr_addr)
{
  const ecoff_debug_info *info = mdebug_cur().info;
  if (fh.cbLine <= 0 || info->line == nullptr)
    return;
  // The file's bytes (checked to lie inside the line table when the file
  // descriptors were read).
  byte_reader file(info->line + fh.cbLineOffset, static_cast<uint64_t>(fh.cbLine), byte_order::big);
  int last = 0;
  for (int k = 0; k < npdr; k++) {
    const PDR &pr = pdrs[k];
    if (pr.iline == -1 || pr.lnLow == -1 || pr.lnHigh == -1)
      continue;
    int64_t start = pr.cbLineOffset;
    int64_t end = k + 1 < npdr ? pdrs[k + 1].cbLineOffset : fh.cbLine;
    if (start < 0 || end > fh.cbLine || end < start) {
      complaint(&symfile_complaints, "line numbers of a procedure of %s outside its file",
                mdebug_fdr_name(fh));
      continue;
    }
    byte_reader r = file.view(static_cast<uint64_t>(start), static_cast<uint64_t>(end - start));
    CORE_ADDR adr = (pst->textlow + pr.adr - lowest_pdr_addr) >> 2;
    int lineno = pr.lnLow;
    while (r.ok() && !r.at_end()) {
      unsigned char b = r.u8();
      int delta = (b >> 4) >= 8 ? static_cast<int>(b >> 4) - 16 : static_cast<int>(b >> 4);
      int count = b & 0xf;
      if (delta == -8) {
        delta = r.s16();
        if (!r.ok())
          break;
      }
      lineno += delta;
      if (lt->nitems >= maxlines) {
        complaint(&symfile_complaints, "guessed size of linetable for %s incorrectly",
                  mdebug_fdr_name(fh));
        return;
      }
      add_line(lt, lineno, adr, last);
      adr += count + 1;
    }
  }
}
