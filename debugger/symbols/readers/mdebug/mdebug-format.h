// The ECOFF symbolic debugging tables ("mdebug"): the internal records the
// readers work on, the codes of their fields, the swap table that converts
// the external records of one layout into them, and the loaded tables of
// one file.
//
// The external layout this system reads is the 32-bit one: a 96-byte
// symbolic header of two 16-bit fields and 23 32-bit counts and offsets,
// 72-byte file descriptors, 52-byte procedure descriptors, 12-byte local
// symbols, 16-byte external symbols, 4-byte auxiliary entries and relative
// file indexes, in little- or big-endian byte order.
#ifndef DEBUGGER_MDEBUG_FORMAT_H
#define DEBUGGER_MDEBUG_FORMAT_H

#include <cstdint>

struct kox;
struct kox_section;

// Symbol types (st).
enum {
  stNil = 0,
  stGlobal = 1,
  stStatic = 2,
  stParam = 3,
  stLocal = 4,
  stLabel = 5,
  stProc = 6,
  stBlock = 7,
  stEnd = 8,
  stMember = 9,
  stTypedef = 10,
  stFile = 11,
  stRegReloc = 12,
  stForward = 13,
  stStaticProc = 14,
  stConstant = 15,
  stStruct = 26,
  stUnion = 27,
  stEnum = 28,
  stIndirect = 34,
};

// Storage classes (sc).
enum {
  scNil = 0,
  scText = 1,
  scData = 2,
  scBss = 3,
  scRegister = 4,
  scAbs = 5,
  scUndefined = 6,
  scInfo = 11,
  scSData = 13,
  scSBss = 14,
  scRData = 15,
  scVar = 16,
  scCommon = 17,
  scSCommon = 18,
  scVarRegister = 19,
  scSUndefined = 21,
  scInit = 22,
  scXData = 24,
  scPData = 25,
  scFini = 26,
  scRConst = 27,
};

inline bool sc_is_undef(int sc)
{
  return sc == scUndefined || sc == scSUndefined;
}
inline bool sc_is_common(int sc)
{
  return sc == scCommon || sc == scSCommon;
}
inline bool sc_is_data(int sc)
{
  return sc == scData || sc == scSData || sc == scRData || sc == scXData || sc == scPData;
}
inline bool sc_is_text(int sc)
{
  return sc == scText || sc == scRConst || sc == scInit || sc == scFini;
}

// Basic types (bt) of a type-information record.
enum {
  btNil = 0,
  btAdr = 1,
  btChar = 2,
  btUChar = 3,
  btShort = 4,
  btUShort = 5,
  btInt = 6,
  btUInt = 7,
  btLong = 8,
  btULong = 9,
  btFloat = 10,
  btDouble = 11,
  btStruct = 12,
  btUnion = 13,
  btEnum = 14,
  btTypedef = 15,
  btRange = 16,
  btSet = 17,
  btComplex = 18,
  btDComplex = 19,
  btIndirect = 20,
  btFixedDec = 21,
  btFloatDec = 22,
  btString = 23,
  btBit = 24,
  btPicture = 25,
  btVoid = 26,
  btLong64 = 30,
  btULong64 = 31,
  btLongLong64 = 32,
  btULongLong64 = 33,
  btAdr64 = 34,
  btInt64 = 35,
  btUInt64 = 36,
  btMax = 37,
};

// Type qualifiers (tq).
enum { tqNil = 0, tqPtr = 1, tqProc = 2, tqArray = 3, tqVol = 5, tqConst = 6 };

// "No index" in a symbol's index field.
constexpr uint32_t indexNil = 0xfffff;
// The escape in a relative index: the file index is the next entry.
constexpr uint32_t ST_RFDESCAPE = 0xfff;
// The languages of a file descriptor this reader tells apart.
constexpr int langCplusplusV2 = 10;

// A local symbol that carries an embedded stab.
constexpr uint32_t STABS_CODE_MASK = 0xfff00;
constexpr uint32_t STABS_CODE_BASE = 0x8f300;
inline bool ecoff_is_stab(uint32_t index)
{
  return (index & STABS_CODE_MASK) == STABS_CODE_BASE;
}
inline int ecoff_unmark_stab(uint32_t index)
{
  return static_cast<int>(index - STABS_CODE_BASE);
}

// The symbolic header.
struct HDRR {
  uint16_t magic;
  uint16_t vstamp;
  int32_t ilineMax, cbLine, cbLineOffset;
  int32_t idnMax, cbDnOffset;
  int32_t ipdMax, cbPdOffset;
  int32_t isymMax, cbSymOffset;
  int32_t ioptMax, cbOptOffset;
  int32_t iauxMax, cbAuxOffset;
  int32_t issMax, cbSsOffset;
  int32_t issExtMax, cbSsExtOffset;
  int32_t ifdMax, cbFdOffset;
  int32_t crfd, cbRfdOffset;
  int32_t iextMax, cbExtOffset;
};

// A file descriptor.
struct FDR {
  uint32_t adr;
  int32_t rss;
  int32_t issBase, cbSs;
  int32_t isymBase, csym;
  int32_t ilineBase, cline;
  int32_t ioptBase, copt;
  uint16_t ipdFirst;
  uint16_t cpd;
  int32_t iauxBase, caux;
  int32_t rfdBase, crfd;
  unsigned lang : 5;
  unsigned fMerge : 1;
  unsigned fReadin : 1;
  unsigned fBigendian : 1;
  unsigned glevel : 2;
  int32_t cbLineOffset, cbLine;
};

// A local symbol.
struct SYMR {
  int32_t iss;
  uint32_t value;
  unsigned st : 6;
  unsigned sc : 5;
  unsigned index : 20;
};

// An external symbol.
struct EXTR {
  uint16_t flags;
  int16_t ifd;
  SYMR asym;
};

// A procedure descriptor.
struct PDR {
  uint32_t adr;
  int32_t isym;
  int32_t iline;
  int32_t regmask, regoffset;
  int32_t iopt;
  int32_t fregmask, fregoffset;
  int32_t frameoffset;
  int16_t framereg, pcreg;
  int32_t lnLow, lnHigh;
  int32_t cbLineOffset;
};

// A type-information record (one auxiliary entry).
struct TIR {
  unsigned fBitfield : 1;
  unsigned continued : 1;
  unsigned bt : 6;
  unsigned tq0 : 4, tq1 : 4, tq2 : 4, tq3 : 4, tq4 : 4, tq5 : 4;
};

// A relative index (one auxiliary entry).
struct RNDXR {
  unsigned rfd : 12;
  unsigned index : 20;
};

// The tables of one file as loaded: a copy of the bytes they were read
// from, the header and the position of each table in the copy.  Counts in
// the header have been checked against the copy: every table lies wholly
// inside it.
struct ecoff_debug_info {
  HDRR symbolic_header;
  const unsigned char *data; // the loaded bytes
  uint64_t size;
  bool big_endian;
  const unsigned char *line;
  const unsigned char *external_pdr;
  const unsigned char *external_sym;
  const unsigned char *external_aux;
  const char *ss;
  const char *ssext;
  const unsigned char *external_fdr;
  const unsigned char *external_rfd;
  const unsigned char *external_ext;
  // Converted file descriptors: made by the reader when absent.
  FDR *fdr;
  // Where a read operation puts the bytes it loads (the caller's storage,
  // which must outlive INFO).
  void *(*alloc)(void *cookie, uint64_t size);
  void *alloc_cookie;
};

// The conversions of one external layout.
struct ecoff_debug_swap {
  unsigned external_hdr_size;
  unsigned external_dnr_size;
  unsigned external_pdr_size;
  unsigned external_sym_size;
  unsigned external_opt_size;
  unsigned external_fdr_size;
  unsigned external_rfd_size;
  unsigned external_ext_size;
  bool big_endian;
  void (*swap_hdr_in)(kox *, const void *, HDRR *);
  void (*swap_fdr_in)(kox *, const void *, FDR *);
  void (*swap_pdr_in)(kox *, const void *, PDR *);
  void (*swap_sym_in)(kox *, const void *, SYMR *);
  void (*swap_ext_in)(kox *, const void *, EXTR *);
  void (*swap_rfd_in)(kox *, const void *, int32_t *);
  void (*swap_tir_in)(int bigend, const void *, TIR *);
  void (*swap_rndx_in)(int bigend, const void *, RNDXR *);
  // Loads the header and tables of SECTION of the file (the whole file when
  // SECTION is null) into INFO; false with the library's error set, and
  // with a text saying what is wrong in ecoff_debug_error (), when they
  // cannot be read or do not fit.
  bool (*read_debug_info)(kox *, kox_section *section, ecoff_debug_info *info);
};

// The 32-bit layouts.
extern const ecoff_debug_swap ecoff_swap_little;
extern const ecoff_debug_swap ecoff_swap_big;

// What the last failed read_debug_info found wrong.
const char *ecoff_debug_error(void);

// Loads tables from the bytes DATA[0, SIZE) (kept by the caller for as long
// as INFO is used); the offsets of the header are taken from DATA.  False
// with ecoff_debug_error () set when they do not fit.
bool ecoff_debug_info_from_bytes(const ecoff_debug_swap *swap, const unsigned char *data,
                                 uint64_t size, ecoff_debug_info *info);

// The 32-bit number in auxiliary entry I (whose bytes are in the byte order
// the file descriptor gives).
uint32_t ecoff_aux_number(const ecoff_debug_info *info, int64_t i, int bigend);

#endif
