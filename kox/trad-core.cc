// The traditional i386 Linux core dump: a one-page user area (registers,
// sizes, command name), then the data pages, then the stack pages.  It is
// presented as ".data", ".stack" and ".reg"; the vector only reads.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "kox/libkox.h"
#include "kox/targets.h"

namespace {

constexpr uint32_t NBPG = 4096;
constexpr uint32_t UPAGES = 1;
constexpr uint32_t USER_SIZE = 284;
// Offsets of the fields of the user area that the reader uses.
constexpr uint32_t U_TSIZE = 45 * 4, U_DSIZE = 46 * 4, U_SSIZE = 47 * 4, U_START_CODE = 48 * 4,
                   U_START_STACK = 49 * 4, U_AR0 = 52 * 4, U_COMM = 55 * 4;
constexpr uint32_t MAX_PAGES = 0x1000000;

struct trad_core_data {
  kox_section *data_section;
  kox_section *stack_section;
  kox_section *reg_section;
  unsigned char u[USER_SIZE];
};

uint32_t host_word(const unsigned char *u, uint32_t off)
{
  uint32_t v;
  memcpy(&v, u + off, 4);
  return v;
}

kox_section *make_section(kox *abfd, const char *name, uint32_t flags, kox_size_type size,
                          kox_vma vma, file_ptr filepos)
{
  kox_section *s = kox_make_section_anyway(abfd, name);
  if (s == nullptr)
    return nullptr;
  s->flags = flags;
  s->size = size;
  s->vma = vma;
  s->file_offset = filepos;
  s->alignment_power = 2;
  return s;
}

} // namespace

const kox_target *trad_unix_core_file_p(kox *abfd)
{
  unsigned char u[USER_SIZE];
  if (kox_bread(u, USER_SIZE, abfd) != USER_SIZE) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  uint32_t dsize = host_word(u, U_DSIZE), ssize = host_word(u, U_SSIZE);
  if (dsize > MAX_PAGES || ssize > MAX_PAGES) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  struct stat statbuf;
  if (kox_stat(abfd, &statbuf) != 0) {
    kox_set_error(kox_error_system_call);
    return nullptr;
  }
  uint64_t n = uint64_t{NBPG} * (uint64_t{dsize} + ssize);
  uint64_t size = static_cast<uint64_t>(statbuf.st_size);
  if (size < n + UPAGES * NBPG || size > n + 2 * UPAGES * NBPG) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  // Allocated on the handle, so that it goes with it even when format
  // detection tries another vector after this one matched.
  auto *rawptr = static_cast<trad_core_data *>(kox_zalloc(abfd, sizeof(trad_core_data)));
  if (rawptr == nullptr)
    return nullptr;
  memcpy(rawptr->u, u, USER_SIZE);
  abfd->format_data = rawptr;
  const uint32_t loaded = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
  kox_vma start_code = host_word(u, U_START_CODE), tsize = host_word(u, U_TSIZE);
  rawptr->stack_section =
      make_section(abfd, ".stack", loaded, ssize * NBPG, host_word(u, U_START_STACK),
                   NBPG * UPAGES + file_ptr{dsize} * NBPG);
  rawptr->data_section = rawptr->stack_section == nullptr
                             ? nullptr
                             : make_section(abfd, ".data", loaded, dsize * NBPG,
                                            start_code + tsize * NBPG, NBPG * UPAGES);
  rawptr->reg_section = rawptr->data_section == nullptr
                            ? nullptr
                            : make_section(abfd, ".reg", KOX_SEC_HAS_CONTENTS, NBPG * UPAGES,
                                           0 - host_word(u, U_AR0), 0);
  if (rawptr->reg_section == nullptr) {
    abfd->format_data = nullptr;
    kox_section_list_clear(abfd);
    return nullptr;
  }
  return abfd->target_vector;
}

char *trad_unix_core_file_failing_command(kox *abfd)
{
  auto *raw = static_cast<trad_core_data *>(abfd->format_data);
  if (raw == nullptr || raw->u[U_COMM] == 0)
    return nullptr;
  // The name field is NUL-padded but may fill all 32 bytes: the answer is
  // a terminated copy that lives as long as the handle.
  auto *comm = static_cast<char *>(kox_alloc(abfd, 33));
  if (comm == nullptr)
    return nullptr;
  memcpy(comm, raw->u + U_COMM, 32);
  comm[32] = 0;
  return comm;
}

int trad_unix_core_file_failing_signal(kox *)
{
  return -1;
}

bool trad_unix_core_file_matches_executable_p(kox *, kox *)
{
  return true;
}

static bool trad_core_close_and_cleanup(kox *abfd)
{
  // The record lives on the handle and goes with it.
  if (abfd->format == kox_core && abfd->target_vector == &trad_core_vec)
    abfd->format_data = nullptr;
  return true;
}

namespace {

[[noreturn]] void swap_abort()
{
  _kox_abort("trad-core", __LINE__, "swap_abort");
}
uint64_t tc_g64(const void *)
{
  swap_abort();
}
int64_t tc_gs64(const void *)
{
  swap_abort();
}
void tc_p64(uint64_t, void *)
{
  swap_abort();
}
uint32_t tc_g32(const void *)
{
  swap_abort();
}
int32_t tc_gs32(const void *)
{
  swap_abort();
}
void tc_p32(uint32_t, void *)
{
  swap_abort();
}
uint16_t tc_g16(const void *)
{
  swap_abort();
}
int16_t tc_gs16(const void *)
{
  swap_abort();
}
void tc_p16(uint32_t, void *)
{
  swap_abort();
}

kox_target make_trad_core()
{
  kox_target v{};
  v.name = "trad-core";
  v.flavour = kox_flavour_unknown;
  v.byteorder = v.header_byteorder = KOX_ENDIAN_UNKNOWN;
  v.object_flags = 0x1bf;
  v.section_flags = 0x207;
  v.ar_pad_char = ' ';
  v.ar_max_namelen = 16;
  _kox_fill_stub_vector(&v);
  v.getx64 = v.h_getx64 = tc_g64;
  v.getx_signed_64 = v.h_getx_signed_64 = tc_gs64;
  v.putx64 = v.h_putx64 = tc_p64;
  v.getx32 = v.h_getx32 = tc_g32;
  v.getx_signed_32 = v.h_getx_signed_32 = tc_gs32;
  v.putx32 = v.h_putx32 = tc_p32;
  v.getx16 = v.h_getx16 = tc_g16;
  v.getx_signed_16 = v.h_getx_signed_16 = tc_gs16;
  v.putx16 = v.h_putx16 = tc_p16;
  v.check_format[kox_core] = trad_unix_core_file_p;
  v.close_and_cleanup = trad_core_close_and_cleanup;
  v.core_file_failing_command = trad_unix_core_file_failing_command;
  v.core_file_failing_signal = trad_unix_core_file_failing_signal;
  v.core_file_matches_executable_p = trad_unix_core_file_matches_executable_p;
  kox_stub_fail(v.is_local_label_name);
  kox_stub_fail(v.find_nearest_line);
  kox_stub_zero(v.sizeof_headers);
  kox_stub_zero(v.print_symbol);
  kox_stub_zero(v.get_symbol_info);
  kox_stub_fail(v.get_relocated_section_contents);
  return v;
}

} // namespace

const kox_target trad_core_vec = make_trad_core();
