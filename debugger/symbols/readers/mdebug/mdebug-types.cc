// Types of the mdebug reader: its fixed set of basic types, the decoding
// of type-information records with their qualifiers, and the cross
// references through relative indexes to the entries that define
// structures, unions, enumerations and typedefs in the same or another
// file.

#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/mdebug/mdebug-internal.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"

namespace {

// These types belong to the reader and not to one object file: mdebug_make_types creates them with
// a null object file, and map_bt and the accessors below hand out the same pointers again and
// again. A change made in place to one of them would show in the symbols of every file that uses
// it.
struct reader_types {
  type *t_void, *t_char, *t_uchar, *t_short, *t_ushort, *t_int, *t_uint, *t_int64, *t_uint64,
      *t_long, *t_ulong, *t_long64, *t_ulong64, *t_longlong, *t_ulonglong, *t_adr32, *t_adr64,
      *t_float, *t_double, *t_complex, *t_dcomplex, *t_string, *t_fixed_dec, *t_float_dec,
      *t_nodebug_func, *t_nodebug_var;
};

reader_types rt;

// Cross references and indirections may name one another in a circle in
// damaged tables; deeper chains than this are taken as damage.
constexpr int MAX_TYPE_DEPTH = 64;
// Counts the live guards of cross_reference, apply_qualifier and mdebug_read_type together, so a
// chain that alternates between them still meets the one limit.
int type_depth = 0;

// Holds one level of nesting for the scope it is declared in. The counter goes up even when the
// limit is reached, so the destructor can lower it without a test. With a limit of 64, guards made
// at depths 0 to 63 are ok and one nested below them is not; the holder has to look at ok before
// it goes deeper.
struct depth_guard {
  bool ok;
  depth_guard() : ok(type_depth < MAX_TYPE_DEPTH) { type_depth++; }
  ~depth_guard() { type_depth--; }
};

// Null stands both for codes that need more entries, such as btStruct, and for codes without a
// type here. mdebug_read_type tells the two apart by the range btStruct to btIndirect.
type *map_bt(unsigned bt)
{
  switch (bt) {
  case btNil: return rt.t_void;
  case btAdr: return rt.t_adr32;
  case btChar: return rt.t_char;
  case btUChar: return rt.t_uchar;
  case btShort: return rt.t_short;
  case btUShort: return rt.t_ushort;
  case btInt: return rt.t_int;
  case btUInt: return rt.t_uint;
  case btLong: return rt.t_long;
  case btULong: return rt.t_ulong;
  case btFloat: return rt.t_float;
  case btDouble: return rt.t_double;
  case btComplex: return rt.t_complex;
  case btDComplex: return rt.t_dcomplex;
  case btFixedDec: return rt.t_fixed_dec;
  case btFloatDec: return rt.t_float_dec;
  case btString: return rt.t_string;
  case btVoid: return rt.t_void;
  case btLong64: return rt.t_long64;
  case btULong64: return rt.t_ulong64;
  case btLongLong64: return rt.t_longlong;
  case btULongLong64: return rt.t_ulonglong;
  case btAdr64: return rt.t_adr64;
  case btInt64: return rt.t_int64;
  case btUInt64: return rt.t_uint64;
  default: return nullptr;
  }
}

const FDR *fdr_of(int fd, FDR *buf)
{
  return mdebug_get_fdr(fd, buf) ? buf : nullptr;
}

// S must not be null, since strlen reads it. The copy lives on the obstack of the object file
// being read and is released with it, never singly.
char *pool_copy(const char *s)
{
  objfile *objf = mdebug_cur().objf;
  return objfile_obstack_savestring(objf, s, std::strlen(s));
}

type *new_type_of_code(int code, const char *name)
{
  type *t = mdebug_new_type(name);
  TYPE_CODE(t) = code;
  return t;
}

// Reads the relative index at AX of file FD: the file index (escaped into
// the next entry when the short field holds the escape) and the symbol
// index; returns the entries used, 0 when they lie outside the table.
int read_rndx(int64_t base, int64_t ax, int bigend, int64_t *rf, uint32_t *index, bool *escaped)
{
  RNDXR rn;
  if (!mdebug_get_rndx(base, ax, bigend, &rn))
    return 0;
  *index = rn.index;
  *escaped = rn.rfd == ST_RFDESCAPE;
  // A short field of 3 gives file index 3 and uses one entry; a field holding the escape takes the
  // file index from the following entry and uses two. Callers add the answer to their position, so
  // it has to match what was read.
  if (!*escaped) {
    *rf = rn.rfd;
    return 1;
  }
  // The signed cast below turns an entry of 0xffffffff into -1, the value that cross_reference and
  // mdebug_read_type test for as "no file".
  if (!mdebug_aux_in_range(base, ax + 1))
    return 0;
  *rf = static_cast<int32_t>(mdebug_get_aux_number(base, ax + 1, bigend));
  return 2;
}

// Declared ahead because this function and resolve_forward call each other.
int cross_reference(int fd, int64_t ax, type **tpp, int type_code, const char **pname, int bigend,
                    const char *sym_name);

// The type a forward declaration (an entry at ENTRY of file XFD whose TIR
// is at its index) stands for.
type *resolve_forward(int xfd, const FDR &xfh, const SYMR &sh, int64_t entry, int type_code,
                      const char *sym_name)
{
  TIR tir;
  if (!mdebug_get_tir(xfh.iauxBase, sh.index, xfh.fBigendian, &tir)) {
    complaint(&symfile_complaints, "bad aux index at symbol %s", sym_name);
    return new_type_of_code(type_code, nullptr);
  }
  // Only reported: the basic type still decides what follows.
  if (tir.tq0 != tqNil)
    complaint(&symfile_complaints, "illegal tq0 in forward typedef for %s", sym_name);
  type *t = nullptr;
  const char *name = nullptr;
  // For a structure, union or enumeration a further relative index follows the TIR, and it may
  // lead to yet another forward entry. The guard held by the calling cross_reference limits such a
  // chain. If that inner lookup fails, T stays null and the caller passes the null on.
  switch (tir.bt) {
  case btVoid: t = new_type_of_code(type_code, "<undefined>"); break;
  case btStruct:
  case btUnion:
  case btEnum:
    cross_reference(xfd, static_cast<int64_t>(sh.index) + 1, &t, type_code, &name, xfh.fBigendian,
                    sym_name);
    break;
  case btTypedef:
    t = mdebug_read_type(xfd, xfh.iauxBase, sh.index, nullptr, xfh.fBigendian, sym_name);
    mdebug_pending_add(xfd, entry, t);
    break;
  default:
    complaint(&symfile_complaints, "illegal bt %d in forward typedef for %s",
              static_cast<int>(tir.bt), sym_name);
    t = new_type_of_code(type_code, nullptr);
    break;
  }
  return t;
}

// Returns how many entries to step over, on failure too, so that mdebug_read_type can carry on
// behind the reference. A null *TPP means that no type was found and the caller has to supply one.
int cross_reference(int fd, int64_t ax, type **tpp, int type_code, const char **pname, int bigend,
                    const char *sym_name)
{
  FDR fhb;
  const FDR *fh = fdr_of(fd, &fhb);
  *tpp = nullptr;
  *pname = "<illegal>";
  if (fh == nullptr)
    return 1;
  int64_t rf;
  uint32_t index;
  bool escaped;
  int used = read_rndx(fh->iauxBase, ax, bigend, &rf, &index, &escaped);
  if (used == 0) {
    complaint(&symfile_complaints, "bad aux index at symbol %s", sym_name);
    return 1;
  }
  // The type is flagged as a stub and not recorded as pending, so two such references give two
  // separate types.
  if (escaped && rf == -1) {
    *pname = "<undefined>";
    *tpp = new_type_of_code(type_code, nullptr);
    TYPE_FLAGS(*tpp) |= TYPE_FLAG_STUB;
    return used;
  }
  // Here *TPP stays null, which leaves the making of the type to the caller.
  if (escaped && index == 0) {
    *pname = "<undefined>";
    return used;
  }
  // Lives until the return, and so covers the calls to resolve_forward and mdebug_read_type below,
  // both of which can come back here.
  depth_guard guard;
  int xfd = mdebug_file_of_rfd(fd, rf);
  FDR xfhb;
  const FDR *xfh = xfd >= 0 ? fdr_of(xfd, &xfhb) : nullptr;
  SYMR sh;
  // A chain past the limit counts as not found and ends in the complaint below. SH is filled only
  // when the last of these tests succeeds, which is why kind_ok looks at FOUND first.
  bool found = guard.ok && xfh != nullptr && mdebug_get_local_sym(*xfh, index, &sh);
  bool kind_ok = found && ((sh.st == stBlock && (sh.sc == scInfo || sc_is_common(sh.sc))) ||
                           sh.st == stTypedef || sh.st == stIndirect || sh.st == stStruct ||
                           sh.st == stUnion || sh.st == stEnum);
  if (!kind_ok) {
    complaint(&symfile_complaints, "bad rfd entry for %s: file %d, index %d", sym_name,
              static_cast<int>(rf), static_cast<int>(index));
    return used;
  }
  *pname = mdebug_sym_name(xfh, sh);
  // Pending types are keyed by the absolute symbol number: with isymBase 200, index 7 is entry
  // 207.
  int64_t entry = static_cast<int64_t>(xfh->isymBase) + index;
  type *t = mdebug_pending_find(xfd, entry);
  if (t == nullptr) {
    // An unnamed typedef or an stIndirect entry merely stands for another type, while a named
    // typedef is decoded from its own TIR.
    if ((sh.st == stTypedef && sh.iss == 0) || sh.st == stIndirect) {
      t = resolve_forward(xfd, *xfh, sh, entry, type_code, sym_name);
    } else if (sh.st == stTypedef) {
      t = mdebug_read_type(xfd, xfh->iauxBase, sh.index, nullptr, xfh->fBigendian, sym_name);
      // Recorded only after the read, so a typedef that leads back to itself is not found in the
      // list and is stopped by the depth limit instead.
      mdebug_pending_add(xfd, entry, t);
    } else {
      // The type is still empty, but recording it at once makes later references to the same entry
      // share this one object, and no member has to be read to refer to it.
      t = new_type_of_code(type_code, nullptr);
      mdebug_pending_add(xfd, entry, t);
    }
  }
  *tpp = t;
  return used;
}

// Applies qualifier TQ to *TPP; returns the auxiliary entries it used.
int apply_qualifier(int fd, type **tpp, int tq, int64_t base, int64_t ax, int bigend,
                    const char *sym_name)
{
  switch (tq) {
  case tqPtr: *tpp = lookup_pointer_type(*tpp); return 0;
  case tqProc: {
    // Made on the object file: the reader's own types belong to none.
    type *ft = alloc_type(mdebug_cur().objf);
    *tpp = make_function_type(*tpp, &ft);
    return 0;
  }
  // Both are dropped: a const int comes out as plain int.
  case tqVol:
  case tqConst: return 0;
  case tqArray: {
    int64_t rf;
    uint32_t index;
    bool escaped;
    // The entries are the index (one or two), the low bound, the high bound and the element width.
    // With a one-entry index at 40, the bounds are at 41 and 42 and the width at 43, so four
    // entries are used. The range test below asks for the last of them, which covers the bounds as
    // well.
    int used = read_rndx(base, ax, bigend, &rf, &index, &escaped);
    if (used == 0 || !mdebug_aux_in_range(base, ax + used + 2)) {
      complaint(&symfile_complaints, "bad aux index at symbol %s", sym_name);
      // The element type is left as it was, without the array, and one entry is stepped over if
      // there is one.
      return mdebug_aux_in_range(base, ax) ? 1 : 0;
    }
    int xfd = mdebug_file_of_rfd(fd, rf);
    FDR xfhb;
    // Stays the index type when the file cannot be found or the chain is too deep.
    type *indx = mdebug_type_int();
    if (xfd >= 0 && fdr_of(xfd, &xfhb) != nullptr) {
      depth_guard guard;
      if (guard.ok)
        indx = mdebug_read_type(xfd, xfhb.iauxBase, index, nullptr, xfhb.fBigendian, sym_name);
    }
    if (TYPE_CODE(indx) != TYPE_CODE_INT) {
      complaint(&symfile_complaints, "illegal array index type for %s, assuming int", sym_name);
      indx = mdebug_type_int();
    }
    // The casts keep negative bounds: 0xffffffff is read as -1.
    int low = static_cast<int32_t>(mdebug_get_aux_number(base, ax + used, bigend));
    int high = static_cast<int32_t>(mdebug_get_aux_number(base, ax + used + 1, bigend));
    // The element width that follows is not needed: the element type says it.
    objfile *objf = mdebug_cur().objf;
    type *range = create_range_type(alloc_type(objf), indx, low, high);
    type *elem = *tpp;
    *tpp = create_array_type(alloc_type(objf), elem, range);
    // An element that has no size yet, such as a structure only referred to so far, gives an array
    // length that cannot be relied on; the flag records that.
    if (TYPE_LENGTH(elem) == 0)
      TYPE_FLAGS(*tpp) |= TYPE_FLAG_TARGET_STUB;
    return used + 3;
  }
  default:
    complaint(&symfile_complaints, "unknown type qualifier 0x%x", static_cast<unsigned>(tq));
    return 0;
  }
}

} // namespace

type *mdebug_type_int(void)
{
  return rt.t_int;
}
type *mdebug_type_void(void)
{
  return rt.t_void;
}
type *mdebug_type_nodebug_var(void)
{
  return rt.t_nodebug_var;
}
type *mdebug_type_nodebug_func(void)
{
  return rt.t_nodebug_func;
}

// NAME may be null for an unnamed type. The C++ part points to a default shared by the types made
// here, so it must not be filled in through this pointer.
type *mdebug_new_type(const char *name)
{
  type *t = alloc_type(current_objfile);
  TYPE_NAME(t) = name != nullptr ? pool_copy(name) : nullptr;
  TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
  return t;
}

// The first type recorded for an entry stays: a second call for it does nothing, because
// references already handed out point to the first. A negative file or a missing list is ignored
// too.
void mdebug_pending_add(int fd, int64_t entry, type *t)
{
  mdebug_state &st = mdebug_cur();
  if (fd < 0 || st.pending_list == nullptr || mdebug_pending_find(fd, entry) != nullptr)
    return;
  auto *p = static_cast<mdebug_pending_type *>(
      objfile_obstack_alloc(st.objf, sizeof(mdebug_pending_type)));
  p->entry = entry;
  p->t = t;
  p->next = st.pending_list[fd];
  st.pending_list[fd] = p;
}

// Null means that the entry has no type yet, and the caller then makes one and records it.
type *mdebug_pending_find(int fd, int64_t entry)
{
  mdebug_state &st = mdebug_cur();
  if (fd < 0 || st.pending_list == nullptr)
    return nullptr;
  for (mdebug_pending_type *p = st.pending_list[fd]; p != nullptr; p = p->next)
    if (p->entry == entry)
      return p->t;
  return nullptr;
}

// Decodes the TIR at AUX_INDEX, then walks AX over the entries behind it in a fixed order:
// bitfield width, cross reference, range bounds, and what the qualifiers need. A step that used
// the wrong number of entries would make the later ones read the wrong data. Damage gives a
// complaint and usually int, so that reading can go on.
type *mdebug_read_type(int fd, int64_t aux_base, int64_t aux_index, int *bs, int bigend,
                       const char *sym_name)
{
  if (aux_index == indexNil)
    return rt.t_int;
  TIR t;
  if (!mdebug_get_tir(aux_base, aux_index, bigend, &t)) {
    complaint(&symfile_complaints, "bad aux index at symbol %s", sym_name);
    return rt.t_int;
  }
  depth_guard guard;
  if (!guard.ok) {
    complaint(&symfile_complaints, "bad aux index at symbol %s", sym_name);
    return rt.t_int;
  }
  type *tp = map_bt(t.bt);
  if (t.bt >= btMax || (tp == nullptr && (t.bt < btStruct || t.bt > btIndirect))) {
    complaint(&symfile_complaints, "cannot map ECOFF basic type 0x%x for %s",
              static_cast<unsigned>(t.bt), sym_name);
    return rt.t_int;
  }
  int64_t ax = aux_index + 1;
  // The width comes before any relative index and has to be stepped over even when nobody wants
  // it. Without BS, an 8-bit short is taken as a char and an 8-bit unsigned short as an unsigned
  // char; an enumeration keeps its type without a complaint.
  if (t.fBitfield) {
    int width = static_cast<int>(mdebug_get_aux_number(aux_base, ax, bigend));
    if (bs != nullptr)
      *bs = width;
    else if ((t.bt == btShort || t.bt == btUShort) && width == 8)
      tp = t.bt == btShort ? rt.t_char : rt.t_uchar;
    else if (t.bt != btEnum)
      complaint(&symfile_complaints, "can't handle TIR fBitfield for %s", sym_name);
    ax++;
  }

  if (t.bt == btIndirect) {
    int64_t rf;
    uint32_t index;
    bool escaped;
    int used = read_rndx(aux_base, ax, bigend, &rf, &index, &escaped);
    int xfd = used != 0 && !(escaped && rf == -1) ? mdebug_file_of_rfd(fd, rf) : -1;
    FDR xfh;
    if (xfd < 0 || !mdebug_get_fdr(xfd, &xfh)) {
      complaint(&symfile_complaints, "unable to cross ref btIndirect for %s", sym_name);
      return rt.t_int;
    }
    // The guard above is still held during this call, so indirections that run in a circle end at
    // the depth limit with int.
    return mdebug_read_type(xfd, xfh.iauxBase, index, bs, xfh.fBigendian, sym_name);
  }

  const char *name = nullptr;
  if (t.bt == btStruct || t.bt == btUnion || t.bt == btEnum || t.bt == btSet) {
    int code = t.bt == btStruct  ? TYPE_CODE_STRUCT
               : t.bt == btUnion ? TYPE_CODE_UNION
               : t.bt == btEnum  ? TYPE_CODE_ENUM
                                 : TYPE_CODE_SET;
    ax += cross_reference(fd, ax, &tp, code, &name, bigend, sym_name);
    // Happens for an undefined or damaged reference.
    if (tp == nullptr) {
      tp = init_type(code, 0, 0, nullptr, current_objfile);
      TYPE_CPLUS_SPECIFIC(tp) = &cplus_struct_default;
    }
    // A reference through a typedef can arrive at a pointer or an array; the code and tag set
    // below belong to the aggregate underneath.
    while (TYPE_CODE(tp) == TYPE_CODE_PTR || TYPE_CODE(tp) == TYPE_CODE_ARRAY)
      tp = TYPE_TARGET_TYPE(tp);
    int have = TYPE_CODE(tp);
    if (have != TYPE_CODE_STRUCT && have != TYPE_CODE_UNION && have != TYPE_CODE_ENUM) {
      complaint(&symfile_complaints, "unexpected type code for %s", sym_name);
    } else {
      // A structure taken for a union, or the reverse, is corrected silently; only a mix-up with
      // an enumeration is reported.
      if ((have == TYPE_CODE_ENUM) != (code == TYPE_CODE_ENUM))
        complaint(&symfile_complaints, "guessed tag type of %s incorrectly", sym_name);
      if (code != TYPE_CODE_SET)
        TYPE_CODE(tp) = code;
      // A name that is empty or starts with a dot counts as no tag. A tag that is already equal is
      // kept, which saves another copy on the obstack.
      if (name == nullptr || name[0] == '\0' || name[0] == '.')
        TYPE_TAG_NAME(tp) = nullptr;
      else if (TYPE_TAG_NAME(tp) == nullptr || std::strcmp(TYPE_TAG_NAME(tp), name) != 0)
        TYPE_TAG_NAME(tp) = pool_copy(name);
    }
  } else if (t.bt == btRange) {
    ax += cross_reference(fd, ax, &tp, TYPE_CODE_RANGE, &name, bigend, sym_name);
    if (tp == nullptr)
      tp = init_type(TYPE_CODE_RANGE, 0, 0, nullptr, current_objfile);
    if (TYPE_CODE(tp) != TYPE_CODE_RANGE) {
      complaint(&symfile_complaints, "unexpected type code for %s", sym_name);
    } else {
      if (name != nullptr && (TYPE_NAME(tp) == nullptr || std::strcmp(TYPE_NAME(tp), name) != 0))
        TYPE_NAME(tp) = pool_copy(name);
      // A range keeps its bounds in the bit positions of two fields. They are allocated once; when
      // a pending range is met again, only the bounds are written anew.
      if (TYPE_NFIELDS(tp) == 0) {
        auto *f = static_cast<field *>(
            current_objfile != nullptr ? objfile_obstack_alloc(current_objfile, 2 * sizeof(field))
                                       : xcalloc(2, sizeof(field)));
        std::memset(f, 0, 2 * sizeof(field));
        f[0].name = const_cast<char *>("Low");
        f[1].name = const_cast<char *>("High");
        TYPE_FIELDS(tp) = f;
        TYPE_NFIELDS(tp) = 2;
      }
      TYPE_FIELD_BITPOS(tp, 0) = static_cast<int32_t>(mdebug_get_aux_number(aux_base, ax, bigend));
      TYPE_FIELD_BITPOS(tp, 1) =
          static_cast<int32_t>(mdebug_get_aux_number(aux_base, ax + 1, bigend));
      ax += 2;
    }
  } else if (t.bt == btTypedef) {
    ax += cross_reference(fd, ax, &tp, TYPE_CODE_UNDEF, &name, bigend, sym_name);
    if (tp == nullptr) {
      complaint(&symfile_complaints, "unable to cross ref btTypedef for %s", sym_name);
      tp = rt.t_int;
    }
  }

  // The qualifiers, innermost first, continued into further records.
  TIR cur = t;
  // Each qualifier wraps the type built so far: tqPtr followed by tqArray on int gives an array of
  // pointers to int. A nil qualifier ends its record, and the continued bit says that another
  // record stands at AX. At most 18 records are applied; after that, or at an unreadable one, the
  // type reached so far is returned.
  for (int rounds = 0;; rounds++) {
    unsigned q[6] = {cur.tq0, cur.tq1, cur.tq2, cur.tq3, cur.tq4, cur.tq5};
    for (unsigned tq : q) {
      if (tq == tqNil)
        break;
      ax += apply_qualifier(fd, &tp, static_cast<int>(tq), aux_base, ax, bigend, sym_name);
    }
    if (!cur.continued)
      break;
    if (rounds > 16 || !mdebug_get_tir(aux_base, ax, bigend, &cur)) {
      complaint(&symfile_complaints, "illegal TIR continued for %s", sym_name);
      break;
    }
    ax++;
  }
  return tp;
}

// Has to run before anything is read, since the accessors and map_bt return whatever these
// pointers hold.
void mdebug_make_types(void)
{
  // The architecture is not chosen yet when the reader starts: its sizes
  // are those of the i386 when there is none.
  int int_bit = current_kivarch != nullptr ? kivarch_int_bit(current_kivarch) : 32;
  int float_bit = current_kivarch != nullptr ? kivarch_float_bit(current_kivarch) : 32;
  int double_bit = current_kivarch != nullptr ? kivarch_double_bit(current_kivarch) : 64;
  rt.t_void = init_type(TYPE_CODE_VOID, 1, 0, "void", nullptr);
  rt.t_char = init_type(TYPE_CODE_INT, 1, 0, "char", nullptr);
  rt.t_uchar = init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char", nullptr);
  rt.t_short = init_type(TYPE_CODE_INT, 2, 0, "short", nullptr);
  rt.t_ushort = init_type(TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short", nullptr);
  rt.t_int = init_type(TYPE_CODE_INT, 4, 0, "int", nullptr);
  rt.t_uint = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int", nullptr);
  // The 64-bit variants share their names with the 32-bit ones, so only the length tells them
  // apart.
  rt.t_int64 = init_type(TYPE_CODE_INT, 8, 0, "int", nullptr);
  rt.t_uint64 = init_type(TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned int", nullptr);
  rt.t_long = init_type(TYPE_CODE_INT, 4, 0, "long", nullptr);
  rt.t_ulong = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long", nullptr);
  rt.t_long64 = init_type(TYPE_CODE_INT, 8, 0, "long", nullptr);
  rt.t_ulong64 = init_type(TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long", nullptr);
  rt.t_longlong = init_type(TYPE_CODE_INT, 8, 0, "long long", nullptr);
  rt.t_ulonglong = init_type(TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long", nullptr);
  rt.t_adr32 = init_type(TYPE_CODE_PTR, 4, TYPE_FLAG_UNSIGNED, "adr_32", nullptr);
  TYPE_TARGET_TYPE(rt.t_adr32) = rt.t_void;
  rt.t_adr64 = init_type(TYPE_CODE_PTR, 8, TYPE_FLAG_UNSIGNED, "adr_64", nullptr);
  TYPE_TARGET_TYPE(rt.t_adr64) = rt.t_void;
  rt.t_float = init_type(TYPE_CODE_FLT, float_bit / 8, 0, "float", nullptr);
  rt.t_double = init_type(TYPE_CODE_FLT, double_bit / 8, 0, "double", nullptr);
  // Bits divided by 4 give the bytes of two parts: a 32-bit float makes a complex of 8 bytes, and
  // a 64-bit double one of 16.
  rt.t_complex = init_type(TYPE_CODE_COMPLEX, float_bit / 4, 0, "complex", nullptr);
  TYPE_TARGET_TYPE(rt.t_complex) = rt.t_float;
  rt.t_dcomplex = init_type(TYPE_CODE_COMPLEX, double_bit / 4, 0, "double complex", nullptr);
  TYPE_TARGET_TYPE(rt.t_dcomplex) = rt.t_double;
  rt.t_string = init_type(TYPE_CODE_STRING, 1, 0, "string", nullptr);
  rt.t_fixed_dec = init_type(TYPE_CODE_INT, int_bit / 8, 0, "fixed decimal", nullptr);
  rt.t_float_dec = init_type(TYPE_CODE_ERROR, double_bit / 8, 0, "floating decimal", nullptr);
  rt.t_nodebug_func = init_type(TYPE_CODE_FUNC, 1, 0, "<function, no debug info>", nullptr);
  TYPE_TARGET_TYPE(rt.t_nodebug_func) = rt.t_int;
  rt.t_nodebug_var = init_type(TYPE_CODE_INT, int_bit / 8, 0, "<variable, no debug info>", nullptr);
}
