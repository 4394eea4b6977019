// mdebug files whose local symbols carry stabs (the second symbol is named
// "@stabs"): the partial scan reads the stab strings for the names of
// functions, variables, types and enumerators; the expansion replays the
// stabs through the stabs reader.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/mdebug/mdebug-internal.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"

namespace {

// The file whose stabs are being read, for the continuation of strings.
FDR stab_fdr;
// Set on entry to the scan and to the expansion and cleared when their loops are done; while it is
// clear, mdebug_next_stab_text gives null instead of reading through a stale descriptor.
bool stab_fdr_set = false;

CORE_ADDR offset_of(objfile *objf, int index, const char *what)
{
  return mdebug_section_offset(objf, index, what);
}

CORE_ADDR text_off(objfile *objf)
{
  return offset_of(objf, objf->sect_index_text, "sect_index_text not initialized");
}

// NAME need not end at LEN: callers pass a pointer into the whole stab string and the length up to
// its colon.
void add_psym(const char *name, size_t len, int domain, int aclass, psymbol_list *list,
              CORE_ADDR addr, int lang, objfile *objf)
{
  add_psymbol_to_list(name, static_cast<int>(len), domain, aclass, list, 0, addr, lang, objf);
}

// The enumerators of a type stab P (at the descriptor character).
void enum_psymbols(const char *p, int lang, objfile *objf)
{
  p++;
  // Skips the type number and the '='. For "t15=ered:0,blue:1,;" this stops at the 'e'; a pair
  // such as "(0,15)=" is skipped the same way. Another letter here means the type is no
  // enumeration, and nothing is added.
  while ((*p >= '0' && *p <= '9') || *p == '(' || *p == ',' || *p == ')' || *p == '=')
    p++;
  if (*p != 'e')
    return;
  p++;
  // A '-' after the 'e' starts an extra field that runs to the next ':'; the enumerators begin
  // behind it.
  if (*p == '-') {
    const char *c = std::strchr(p, ':');
    if (c == nullptr)
      return;
    p = c + 1;
  }
  // Each pass takes one "name:number," group. From "red:0,blue:1,;" the first pass adds "red" (q -
  // p is 3) and moves p to "blue"; after the second, p is at ';' and the loop ends. The guard
  // bounds the passes, continuations included.
  for (int guard = 0; *p != '\0' && *p != ';' && *p != ',' && guard < 100000; guard++) {
    // The list goes on in the next symbol. The scan has already joined strings that end in a
    // backslash, so a lone '?' at the end is the form left for this step. An empty continuation
    // ends the loop through the '\0' test.
    if (*p == '\\' || (*p == '?' && p[1] == '\0')) {
      p = mdebug_next_stab_text(objf);
      if (p == nullptr)
        return;
      continue;
    }
    const char *q = std::strchr(p, ':');
    if (q == nullptr)
      return;
    // The number behind the colon is not parsed: the partial symbol serves to find the name, and 0
    // is passed in place of an address.
    add_psym(p, q - p, DOMAIN_VAR, LOC_CONSTANT, &objf->static_psymbols, 0, lang, objf);
    const char *comma = std::strchr(q, ',');
    if (comma == nullptr)
      return;
    p = comma + 1;
  }
}

// The name a procedure descriptor gives its procedure: the external
// symbol's for a file linked without local symbols, else the local one's.
const char *procedure_name(const FDR &fh, const PDR &pdr)
{
  // With rss at -1, isym indexes the external symbols, so a static procedure (isym of -1) has no
  // name to be found there. The null result makes the caller skip the descriptor.
  if (fh.rss == -1) {
    EXTR ext;
    if (pdr.isym == -1) {
      complaint(&symfile_complaints, "can't handle PDR for static proc at 0x%lx",
                static_cast<unsigned long>(pdr.adr));
      return nullptr;
    }
    return mdebug_get_ext(pdr.isym, &ext) ? mdebug_sym_name(nullptr, ext.asym) : nullptr;
  }
  SYMR sh;
  return mdebug_get_local_sym(fh, pdr.isym, &sh) ? mdebug_sym_name(&fh, sh) : nullptr;
}

// Attaches the file's procedure descriptors to the functions of the
// symtab the stabs made.
void attach_procedure_descriptors(const FDR &fh, symtab *st)
{
  // Runs after the symtab is finished, because it finds each function by name in the completed
  // blocks. A descriptor that cannot be read ends the walk, while one without a usable name or
  // function is reported and skipped.
  const blockvector *bv = st->blockvector;
  for (int k = 0; k < fh.cpd; k++) {
    PDR pdr;
    if (!mdebug_get_pdr(fh, k, &pdr))
      break;
    const char *name = procedure_name(fh, pdr);
    if (name == nullptr) {
      complaint(&symfile_complaints, "PDR at 0x%lx names symbol %ld, outside the symbols of %s",
                static_cast<unsigned long>(pdr.adr), static_cast<long>(pdr.isym),
                mdebug_fdr_name(fh));
      continue;
    }
    symbol *fn = nullptr;
    // The static block comes first, so a file-local function is preferred to a global one of the
    // same name. Resetting fn to null keeps a match that is not a function from surviving the
    // loop.
    for (int b : {STATIC_BLOCK, GLOBAL_BLOCK}) {
      fn = lookup_block_symbol(bv->block[b], name, nullptr, DOMAIN_VAR);
      if (fn != nullptr && SYMBOL_CLASS(fn) == LOC_FUNCTION_BLOCK)
        break;
      fn = nullptr;
    }
    if (fn == nullptr) {
      complaint(&symfile_complaints, "PDR for %s, but no symbol", name);
      continue;
    }
    // The placeholder was put among the function's local symbols during the expansion. A function
    // without one is passed over silently, since there is nowhere to store the descriptor.
    const block *fb = SYMBOL_BLOCK_VALUE(fn);
    symbol *efi = lookup_block_symbol(fb, MDEBUG_EFI_SYMBOL_NAME, nullptr, DOMAIN_LABEL);
    if (efi != nullptr && SYMBOL_CLASS(efi) == LOC_CONSTANT)
      mdebug_fill_proc_info(efi, pdr, fb, name);
  }
}

} // namespace

// Moves the shared cursor cur_sdx forward, so the loop that is reading the stabs resumes behind
// the symbol consumed here. Null means there is no further symbol; an empty string means the
// symbol exists but its string could not be had. Callers must tell the two apart.
char *mdebug_next_stab_text(objfile *objf)
{
  (void)objf;
  mdebug_state &st = mdebug_cur();
  if (!stab_fdr_set)
    return nullptr;
  st.cur_sdx++;
  SYMR sh;
  if (!mdebug_get_local_sym(stab_fdr, st.cur_sdx, &sh))
    return nullptr;
  const char *s = mdebug_local_string(stab_fdr, sh.iss);
  return const_cast<char *>(s != nullptr ? s : "");
}

void mdebug_scan_stabs_file(int f, const FDR &fh, partial_symtab *pst, objfile *objf,
                            bool relocatable, int &textlow_not_set,
                            std::vector<std::string> &includes)
{
  (void)f;
  mdebug_state &st = mdebug_cur();
  auto *priv = static_cast<mdebug_psymtab_info *>(pst->read_symtab_private);
  stab_fdr = fh;
  stab_fdr_set = true;
  // Null outside a compilation unit, otherwise pst. It decides whether a function stab draws a
  // complaint and whether a source name is the file's own.
  partial_symtab *current = nullptr;
  CORE_ADDR toff = text_off(objf);
  // Symbols 0 and 1 are passed over, the second being the "@stabs" marker. The index lives in the
  // shared state rather than in a local variable so that mdebug_next_stab_text can advance it in
  // the middle of a pass.
  for (st.cur_sdx = 2; st.cur_sdx < fh.csym; st.cur_sdx++) {
    QUIT;
    SYMR sh;
    if (!mdebug_get_local_sym(fh, st.cur_sdx, &sh))
      break;
    const char *name = mdebug_sym_name(&fh, sh);
    if (!ecoff_is_stab(sh.index)) {
      if (sh.st == stProc || sh.st == stStaticProc) {
        CORE_ADDR procaddr = sh.value + toff;
        // Only static procedures get a minimal symbol here; for a global one, just the text range
        // below is updated.
        if (sh.st == stStaticProc)
          prim_record_minimal_symbol_and_info(name, procaddr, MSYM_FILE_TEXT, nullptr,
                                              objf->sect_index_text, nullptr, objf);
        // The auxiliary entry holds the index one past the procedure's end symbol: an entry of 40
        // leads to symbol 39. The wide signed type lets an entry of 0 become -1.
        int64_t end =
            static_cast<int64_t>(mdebug_get_aux_number(fh.iauxBase, sh.index, fh.fBigendian)) - 1;
        SYMR e;
        if (mdebug_get_local_sym(fh, end, &e) && e.st == stEnd) {
          // A textlow of 0 counts as not yet set. In a relocatable file it is left alone, as 0 can
          // be a real start address there.
          if (!relocatable && (pst->textlow == 0 || procaddr < pst->textlow))
            pst->textlow = procaddr;
          // The end symbol's value is the procedure's size: a start of 0x400100 and a value of
          // 0x40 raise texthigh to at least 0x400140.
          if (procaddr + e.value > pst->texthigh)
            pst->texthigh = procaddr + e.value;
        }
      } else if (sh.st == stStatic && !sc_is_undef(sh.sc) && sh.sc != scNil && sh.sc != scAbs) {
        if (sc_is_data(sh.sc))
          prim_record_minimal_symbol_and_info(
              name,
              sh.value + offset_of(objf, objf->sect_index_data, "sect_index_data not initialized"),
              MSYM_FILE_DATA, nullptr, objf->sect_index_data, nullptr, objf);
        else
          prim_record_minimal_symbol_and_info(
              name,
              sh.value + offset_of(objf, objf->sect_index_bss, "Section index is uninitialized"),
              MSYM_FILE_BSS, nullptr, objf->sect_index_bss, nullptr, objf);
      }
      continue;
    }

    // Strings continued with a backslash are joined.
    std::string joined = name;
    // Each continuation consumes a symbol, so the outer loop does not see it again. The type and
    // value used below remain those of the first symbol, read into sh before the join.
    while (!joined.empty() && joined.back() == '\\') {
      joined.pop_back();
      const char *more = mdebug_next_stab_text(objf);
      if (more == nullptr)
        break;
      joined += more;
    }
    // Points into joined, which lasts for this pass only; anything kept longer, such as an entry
    // of includes, must be a copy.
    const char *text = joined.c_str();
    int type = ecoff_unmark_stab(sh.index);
    CORE_ADDR value = sh.value;
    switch (type) {
    case 0x64: { // source file
      // Every source-file stab starts afresh (the scan reads no records
      // between them that would continue a unit); a directory (ending in
      // '/') names no file.
      textlow_not_set = value == 0;
      current = nullptr;
      includes.clear();
      size_t n = std::strlen(text);
      if (n == 0 || text[n - 1] == '/')
        break;
      current = pst;
      break;
    }
    // Leaves the unit without entering another, so functions met before the next source-file stab
    // draw a complaint.
    case 0x62:
      current = nullptr;
      includes.clear();
      break;
    case 0x84: {
      // A name that suggests C does not turn a C++ file back into C, and an unknown suffix changes
      // nothing. Symbols added earlier keep the language that was current then.
      int lang = deduce_language_from_filename(text);
      if (lang != language_unknown && !(lang == language_c && priv->language == language_cplus))
        priv->language = lang;
      // Each included source gets a partial symtab of its own (made when
      // the file's is ended), so that its name leads to the file's symbols.
      if (current != nullptr && std::strcmp(text, current->filename) == 0)
        break;
      if (std::find(includes.begin(), includes.end(), text) == includes.end())
        includes.emplace_back(text);
      break;
    }
    case 0xe0:
      // The end is only ever raised, so the order of these stabs and of the plain procedure
      // symbols does not matter.
      if (value > pst->texthigh)
        pst->texthigh = value;
      break;
    case 0x20:
    case 0x24:
    case 0x26:
    case 0x28:
    case 0x2c:
    case 0x30:
    case 0x42:
    case 0x80:
    case 0xc4:
    case 0xf6:
    case 0xf8: {
      // The name is what stands before the first colon and the descriptor is the character after
      // it: "main:F1" gives a length of 4 and 'F'. A string without a colon defines nothing and is
      // dropped.
      const char *colon = std::strchr(text, ':');
      if (colon == nullptr)
        break;
      size_t len = colon - text;
      int lang = priv->language;
      switch (colon[1]) {
      case 'S':
      case 'G':
        add_psym(text, len, DOMAIN_VAR, LOC_STATIC,
                 colon[1] == 'S' ? &objf->static_psymbols : &objf->global_psymbols,
                 value + offset_of(objf, objf->sect_index_data, "sect_index_data not initialized"),
                 lang, objf);
        break;
      case 'T':
        // An empty name or a single blank stands for a type without a tag. No tag is added then,
        // but its enumerators are still read below.
        if (len >= 2 || (len == 1 && text[0] != ' ')) {
          add_psym(text, len, DOMAIN_STRUCT, LOC_TYPE_NAME, &objf->static_psymbols, value, lang,
                   objf);
          // A 't' directly after the 'T' makes the tag a type name as well, so the name must also
          // be found in the domain of ordinary identifiers.
          if (colon[2] == 't')
            add_psym(text, len, DOMAIN_VAR, LOC_TYPE_NAME, &objf->static_psymbols, value, lang,
                     objf);
        }
        enum_psymbols(colon + 1, lang, objf);
        break;
      case 't':
        if (len > 0)
          add_psym(text, len, DOMAIN_VAR, LOC_TYPE_NAME, &objf->static_psymbols, value, lang, objf);
        enum_psymbols(colon + 1, lang, objf);
        break;
      case 'c':
        add_psym(text, len, DOMAIN_VAR, LOC_CONSTANT, &objf->static_psymbols, value, lang, objf);
        break;
      case 'f':
      case 'F':
        // The complaint does not stop the function from being added: it stays findable by name.
        if (current == nullptr)
          complaint(&symfile_complaints,
                    "function `%s' appears to be defined outside of all compilation units",
                    std::string(text, len).c_str());
        add_psym(text, len, DOMAIN_VAR, LOC_FUNCTION_BLOCK,
                 colon[1] == 'f' ? &objf->static_psymbols : &objf->global_psymbols, value + toff,
                 lang, objf);
        break;
      // These descriptors are known but add no partial symbol. A second ':' means that the name
      // itself contains "::", as in "A::f:F1", so the first colon did not end it. A digit is a
      // type number with no descriptor before it; the range in the case label is a GNU extension.
      case 'V':
      case '(':
      case '-':
      case '#':
      case ':':
      case '0' ... '9': break;
      default: complaint(&symfile_complaints, "unknown symbol descriptor `%c'", colon[1]); break;
      }
      break;
    }
    default:
      // The stab types that carry nothing for the partial symbols.
      if ((type >= 0x00 && type <= 0x0c) || (type >= 0x14 && type <= 0x1f) || type == 0x22 ||
          type == 0x2a || type == 0x32 || type == 0x38 || type == 0x3c || type == 0x40 ||
          type == 0x44 || type == 0x46 || type == 0x48 || type == 0x4a || type == 0x50 ||
          type == 0x54 || type == 0x60 || type == 0x6c || type == 0x82 || type == 0xa0 ||
          type == 0xa2 || type == 0xa4 || type == 0xc0 || type == 0xc2 || type == 0xe2 ||
          type == 0xe4 || type == 0xe8 || (type >= 0xf0 && type <= 0xf5) || type == 0xfe)
        break;
      complaint(&symfile_complaints, "unknown symbol type %s", hex_string(type));
      break;
    }
  }
  stab_fdr_set = false;
}

void mdebug_expand_stabs_file(partial_symtab *pst, const FDR &fh)
{
  mdebug_state &st = mdebug_cur();
  objfile *objf = pst->objfile;
  // Returns before any symtab building is begun, so nothing has to be undone and pst->symtab is
  // left as it was.
  if (fh.csym <= 2)
    return;
  CORE_ADDR toff = text_off(objf);
  stab_fdr = fh;
  stab_fdr_set = true;
  buildsym_init();
  start_stabs();
  // True while the last unit has been closed inside the loop; without it, the code after the loop
  // could end the same symtab twice.
  bool ended = false;
  for (st.cur_sdx = 2; st.cur_sdx < fh.csym; st.cur_sdx++) {
    QUIT;
    SYMR sh;
    if (!mdebug_get_local_sym(fh, st.cur_sdx, &sh))
      break;
    const char *name = mdebug_sym_name(&fh, sh);
    CORE_ADDR value = sh.value;
    if (ecoff_is_stab(sh.index) || name[0] == '#') {
      int type = ecoff_is_stab(sh.index) ? ecoff_unmark_stab(sh.index) : 0x44;
      // Types with none of the top three bits set are handed on as 0x44 instead of under their own
      // number: 0x24 & 0xe0 is 0x20 and keeps its type, while 0x04 & 0xe0 is 0. Unmarked symbols
      // whose names start with '#' take the same path.
      if (ecoff_is_stab(sh.index) && (type & 0xe0) != 0) {
        // An unnamed source-file stab closes the open unit, with its value as the end address. If
        // no unit is open, or the stab before was also a source-file one, it goes through
        // process_one_symbol like the rest.
        if (type == 0x64 && name[0] == '\0' && last_source_file != nullptr &&
            previous_stab_code != 0x64) {
          // process_one_symbol is bypassed on this path, so the code it would be compared with
          // next time is set by hand.
          previous_stab_code = 0x64;
          end_symtab(value + toff, objf, objf->sect_index_text);
          end_stabs();
          ended = true;
        } else {
          process_one_symbol(type, 0, value, const_cast<char *>(name), pst->section_offsets, objf);
          ended = false;
        }
      } else {
        process_one_symbol(0x44, 0, value, const_cast<char *>(name), pst->section_offsets, objf);
      }
      // Plants an empty descriptor record in the function's local symbols, for
      // attach_procedure_descriptors to fill. It comes after process_one_symbol has handled the
      // stab, so that the symbol joins the list of the function just begun. Both objects live on
      // the objfile's obstack and are not freed singly.
      if (type == 0x24) {
        auto *e =
            static_cast<mdebug_proc_info *>(objfile_obstack_alloc(objf, sizeof(mdebug_proc_info)));
        std::memset(e, 0, sizeof *e);
        // Zero would read as register 0, so -1 shows that no frame register is known yet.
        e->pdr.framereg = -1;
        auto *s = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
        std::memset(s, 0, sizeof *s);
        symbol_set_names(&s->ginfo, MDEBUG_EFI_SYMBOL_NAME,
                         static_cast<int>(std::strlen(MDEBUG_EFI_SYMBOL_NAME)), objf);
        // The label domain, the constant class and the special name are what the later lookup
        // tests; change them only together with it.
        s->ginfo.domain = DOMAIN_LABEL;
        s->ginfo.aclass = LOC_CONSTANT;
        s->type = mdebug_type_void();
        SYMBOL_VALUE_BYTES(s) = reinterpret_cast<unsigned char *>(e);
        add_symbol_to_list(s, &local_symbols);
      }
    } else if (sh.st == stLabel && sh.index != indexNil) {
      // For these labels the index field carries the line number and the value its address.
      // Without a current subfile there is nowhere to record the line.
      if (current_subfile != nullptr)
        record_line(current_subfile, static_cast<int>(sh.index), value + toff);
    } else if (sh.st == stStatic || sh.st == stProc || sh.st == stStaticProc || sh.st == stEnd ||
               sh.st == stLabel) {
    } else {
      complaint(&symfile_complaints, "unknown stabs symbol %s", name);
    }
  }
  symtab *made = nullptr;
  if (!ended && last_source_file != nullptr) {
    // The last unit has no closing stab, so the end address gathered by the partial scan is used.
    made = end_symtab(pst->texthigh, objf, objf->sect_index_text);
    end_stabs();
  }
  stab_fdr_set = false;
  // The head of the objfile's list is taken. It also stands in for made when the loop closed the
  // last unit itself and so kept no result.
  pst->symtab = objf->symtabs;
  if (made == nullptr)
    made = pst->symtab;
  if (made != nullptr && made->blockvector != nullptr)
    attach_procedure_descriptors(fh, made);
}
