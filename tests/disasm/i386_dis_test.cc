// The i386 decoder on single instructions: the text in both syntaxes and the
// length, prefixes used and unused, the x87 forms, the fix-ups that rewrite a
// mnemonic, and reads that fail part-way through an instruction.
#include "decoder/dis-asm.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Print callback given to the decoder. STREAM has to be the std::string that was passed to
// init_disassemble_info, since it is cast back here unchecked. Text is appended, so a test that
// decodes twice into one string clears it in between.
int append_text(void *stream, const char *format, ...)
{
  char buf[512];
  va_list ap;
  va_start(ap, format);
  // vsnprintf cuts a piece longer than 511 characters and still terminates it, but returns the
  // length the whole piece would have had. The returned count can therefore exceed what was
  // appended.
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  *static_cast<std::string *>(stream) += buf;
  return n;
}

struct decoded {
  // The decoder's return value: the bytes consumed, or -1 when it could decode nothing.
  int length;
  std::string text;
};

// Branch targets in the expected strings are computed from this base, so changing it breaks them.
// For example eb fe at 0x1000 ends at 0x1002 and jumps back by 2, which prints 0x00001000.
constexpr dis_vma code_base = 0x1000;

// Decodes the first instruction of BYTES with a fresh disassemble_info, so no state passes from
// one case to the next. INTEL picks the entry point, but a syntax named in OPTIONS wins over it,
// as MachineNumbersAndOptions checks.
decoded decode(const std::vector<uint8_t> &bytes, bool intel, unsigned long machine = 1,
               const char *options = nullptr)
{
  decoded d{0, ""};
  disassemble_info info;
  // Comes before the assignments below because it gives the structure its defaults. The callback
  // writes through the address of d.text while the decoder runs, so d has to exist first.
  init_disassemble_info(&info, &d.text, append_text);
  // The buffer is borrowed, not copied; BYTES outlives the call because the info is dropped on
  // return.
  info.buffer = bytes.data();
  info.buffer_vma = code_base;
  info.buffer_length = unsigned(bytes.size());
  info.machine = machine;
  info.options = options;
  d.length =
      intel ? print_insn_i386_intel(code_base, &info) : print_insn_i386_att(code_base, &info);
  return d;
}

// One instruction with its expected text in both syntaxes. The bytes may run on past the expected
// length, which shows where the decoder stops: 66 90 has length 1 because only the prefix is
// taken.
struct insn_case {
  std::vector<uint8_t> bytes;
  int length;
  const char *att;
  const char *intel;
  // Zero stands for "same as length", so an expected Intel length of 0 cannot be written here. The
  // hinted jump 2e 74 fe needs the field: 3 bytes in AT&T syntax, 1 in Intel.
  int intel_length = 0; // when it differs from LENGTH
};

// Decodes every case twice, once in each syntax. The checks are EXPECTs, so one wrong row does not
// hide the rows after it.
void check_cases(const std::vector<insn_case> &cases, unsigned long machine = 1)
{
  for (const insn_case &c : cases) {
    std::string where;
    // The bytes in a failure message are decimal, since to_string takes the byte as an int: 0x8b
    // shows as 139.
    for (uint8_t b : c.bytes)
      where += (where.empty() ? "" : " ") + std::to_string(b);
    decoded att = decode(c.bytes, false, machine);
    EXPECT_EQ(att.text, c.att) << "bytes " << where;
    EXPECT_EQ(att.length, c.length) << "bytes " << where;
    decoded intel = decode(c.bytes, true, machine);
    EXPECT_EQ(intel.text, c.intel) << "bytes " << where;
    EXPECT_EQ(intel.length, c.intel_length ? c.intel_length : c.length) << "bytes " << where;
  }
}

// In 8b 45 fc the ModRM byte 0x45 is mod 1, reg 0, rm 5: an 8-bit displacement from ebp, into eax.
// The displacement 0xfc is -4, which AT&T syntax prints sign-extended as 0xfffffffc and Intel
// syntax prints as -4.
TEST(I386Decoder, OperandsAndAddressing)
{
  // Mnemonics are padded to six columns and followed by a space, also without operands, hence the
  // trailing blanks in "cwtl   ". A SIB byte of 0x98 is scale 4, index ebx, base eax; 0x18 differs
  // in the scale of 1, which Intel syntax leaves out. The displacement 0x1234 prints as 4660
  // beside an Intel index. Forms with no meaning, such as lea from a register or c0 with reg 6,
  // give "(bad)" and length 1, so decoding goes on at the next byte.
  check_cases({
      {{0x8b, 0x45, 0xfc}, 3, "mov    0xfffffffc(%ebp),%eax", "mov    eax,DWORD PTR [ebp-4]"},
      {{0x8b, 0x45, 0x08}, 3, "mov    0x8(%ebp),%eax", "mov    eax,DWORD PTR [ebp+8]"},
      {{0x8b, 0x04, 0x98}, 3, "mov    (%eax,%ebx,4),%eax", "mov    eax,DWORD PTR [eax+ebx*4]"},
      {{0x8b, 0x04, 0x18}, 3, "mov    (%eax,%ebx,1),%eax", "mov    eax,DWORD PTR [eax+ebx]"},
      {{0x8b, 0x04, 0xdd, 0x34, 0x12, 0, 0},
       7,
       "mov    0x1234(,%ebx,8),%eax",
       "mov    eax,DWORD PTR [ebx*8+4660]"},
      {{0xa1, 0x34, 0x12, 0, 0}, 5, "mov    0x1234,%eax", "mov    eax,ds:0x1234"},
      {{0x8b, 0x05, 0x34, 0x12, 0, 0}, 6, "mov    0x1234,%eax", "mov    eax,ds:0x1234"},
      {{0x64, 0xa1, 0x14, 0, 0, 0}, 6, "mov    %fs:0x14,%eax", "mov    eax,fs:0x14"},
      {{0x3e, 0x8b, 0x00}, 3, "mov    %ds:(%eax),%eax", "mov    eax,ds:DWORD PTR [eax]"},
      {{0x8c, 0x00}, 2, "movl   %es,(%eax)", "mov    DWORD PTR [eax],es"},
      {{0x8c, 0xc0}, 2, "mov    %es,%eax", "mov    eax,es"},
      {{0x66, 0x8b, 0xc1}, 3, "mov    %cx,%ax", "mov    ax,cx"},
      {{0xc6, 0x00, 0x05}, 3, "movb   $0x5,(%eax)", "mov    BYTE PTR [eax],0x5"},
      {{0x66, 0xc7, 0x00, 0x34, 0x12}, 5, "movw   $0x1234,(%eax)", "mov    WORD PTR [eax],0x1234"},
      {{0x6b, 0xc0, 0xff}, 3, "imul   $0xffffffff,%eax,%eax", "imul   eax,eax,0xffffffff"},
      {{0x6a, 0xfe}, 2, "push   $0xfffffffe", "push   0xfffffffe"},
      {{0x0f, 0xb6, 0x00}, 3, "movzbl (%eax),%eax", "movzx  eax,BYTE PTR [eax]"},
      {{0x0f, 0xbf, 0xc1}, 3, "movswl %cx,%eax", "movsx  eax,cx"},
      {{0x98}, 1, "cwtl   ", "cwde   "},
      {{0x66, 0x98}, 2, "cbtw   ", "cbw    "},
      {{0x99}, 1, "cltd   ", "cdq    "},
      {{0x66, 0x99}, 2, "cwtd   ", "cwd    "},
      {{0xd4, 0x0a}, 2, "aam    $0xa", "aam    0xa"},
      {{0xd4, 0xf0}, 2, "aam    $0xfffffff0", "aam    0xfffffff0"},
      {{0xff, 0xd0}, 2, "call   *%eax", "call   eax"},
      {{0xff, 0x15, 0x78, 0x56, 0x34, 0x12}, 6, "call   *0x12345678", "call   ds:0x12345678"},
      {{0xea, 0x78, 0x56, 0x34, 0x12, 0x10, 0x00},
       7,
       "ljmp   $0x10,$0x12345678",
       "ljmp   0x10,0x12345678"},
      {{0xc8, 0x10, 0x00, 0x01}, 4, "enter  $0x10,$0x1", "enter  0x10,0x1"},
      {{0x62, 0x02}, 2, "bound  %eax,(%edx)", "bound  eax,DWORD PTR [edx]"},
      {{0x8d, 0xc0}, 1, "lea    (bad),%eax", "lea    eax,(bad)"},
      {{0xc0, 0xf0, 0x01}, 1, "(bad)  ", "(bad)  "},
      {{0x0f, 0x20, 0xc0}, 3, "mov    %cr0,%eax", "mov    eax,cr0"},
      {{0x0f, 0x23, 0xf9}, 3, "mov    %ecx,%db7", "mov    db7,ecx"},
      {{0x67, 0x8b, 0x46, 0xfc}, 4, "addr16 mov -4(%bp),%eax", "addr16 mov eax,DWORD PTR [bp-4]"},
      {{0x67, 0x8b, 0x00}, 3, "addr16 mov (%bx,%si),%eax", "addr16 mov eax,DWORD PTR [bx+si]"},
      {{0x67, 0xa1, 0x34, 0x12}, 4, "addr16 mov 0x1234,%eax", "addr16 mov eax,ds:0x1234"},
  });
}

// A prefix that the instruction does not use is shown alone with length 1, and the instruction
// itself is left for the next call. A prefix that it does use is counted in its length: f3 90 is
// pause in 2 bytes.
TEST(I386Decoder, PrefixesUsedAndUnused)
{
  // Branch targets count from the end of the instruction, prefixes included: 2e 74 fe is 3 bytes,
  // so 0x1003 - 2 gives 0x1001. With 66 the displacement shrinks to 16 bits, and 66 0f 84 10 00
  // reaches 0x1005 + 0x10 = 0x1015. The byte 9b merges into a following instruction that has a
  // waiting form, so 9b d9 7d fc is fstcw in 4 bytes; before fld1 it stands alone as fwait.
  check_cases({
      {{0x66, 0x90}, 1, "data16", "data16"},
      {{0x2e, 0x90}, 1, "cs", "cs"},
      {{0xf3, 0x90}, 2, "pause  ", "pause  "},
      {{0x90}, 1, "nop    ", "nop    "},
      {{0xf3, 0xa4}, 2, "repz movsb %ds:(%esi),%es:(%edi)", "repz movs es:[edi],ds:[esi]"},
      {{0xf3, 0xc3}, 2, "repz ret ", "repz ret "},
      {{0xf0, 0x01, 0x03}, 3, "lock add %eax,(%ebx)", "lock add DWORD PTR [ebx],eax"},
      {{0x2e, 0x74, 0xfe}, 3, "je,pn  0x00001001", "cs", 1},
      {{0x3e, 0x74, 0xfe}, 3, "je,pt  0x00001001", "ds", 1},
      {{0x67, 0xe3, 0xfe}, 3, "jcxz   0x00001001", "addr16 jcxz 0x00001001"},
      {{0xe3, 0xfe}, 2, "jecxz  0x00001000", "jecxz  0x00001000"},
      {{0x66, 0x0f, 0x84, 0x10, 0x00}, 5, "data16 je 0x00001015", "je     0x00001015"},
      {{0xe8, 0x10, 0x00, 0x00, 0x00}, 5, "call   0x00001015", "call   0x00001015"},
      {{0xeb, 0xfe}, 2, "jmp    0x00001000", "jmp    0x00001000"},
      {{0x06}, 1, "push   %es", "push   es"},
      {{0x17}, 1, "pop    %ss", "pop    ss"},
      {{0x0f, 0x0b}, 2, "ud2a   ", "ud2a   "},
      {{0x9b, 0x90}, 1, "fwait", "fwait"},
      {{0x9b, 0xd9, 0x7d, 0xfc}, 4, "fstcw  0xfffffffc(%ebp)", "fstcw  WORD PTR [ebp-4]"},
      {{0xd9, 0x7d, 0xfc}, 3, "fnstcw 0xfffffffc(%ebp)", "fnstcw WORD PTR [ebp-4]"},
      {{0x9b, 0xd9, 0xe8}, 1, "fwait", "fwait"},
  });
}

// The opcode and the reg field of the ModRM byte pick the x87 operation together: db 28 has reg 5,
// the 80-bit load. AT&T syntax puts the operand size into the mnemonic and Intel syntax into the
// operand, so flds, fldl and fldt all become fld.
TEST(I386Decoder, X87)
{
  // From c0 upwards the second byte names a register or an operation without memory: in d8 c1 the
  // low three bits select st(1). The undefined pair dd c8 consumes both bytes, unlike the "(bad)"
  // integer forms, which consume one.
  check_cases({
      {{0xd9, 0x00}, 2, "flds   (%eax)", "fld    DWORD PTR [eax]"},
      {{0xdd, 0x00}, 2, "fldl   (%eax)", "fld    QWORD PTR [eax]"},
      {{0xdb, 0x28}, 2, "fldt   (%eax)", "fld    XWORD PTR [eax]"},
      {{0xdf, 0x28}, 2, "fildll (%eax)", "fild   QWORD PTR [eax]"},
      {{0xde, 0x00}, 2, "fiadd  (%eax)", "fiadd  WORD PTR [eax]"},
      {{0xd9, 0x30}, 2, "fnstenv (%eax)", "fnstenv [eax]"},
      {{0xde, 0xc1}, 2, "faddp  %st,%st(1)", "faddp  st(1),st"},
      {{0xd8, 0xc1}, 2, "fadd   %st(1),%st", "fadd   st,st(1)"},
      {{0xd9, 0xc9}, 2, "fxch   %st(1)", "fxch   st(1)"},
      {{0xd9, 0xe8}, 2, "fld1   ", "fld1   "},
      {{0xdf, 0xe0}, 2, "fnstsw %ax", "fnstsw ax"},
      {{0x9b, 0xdf, 0xe0}, 3, "fstsw  %ax", "fstsw  ax"},
      {{0xdb, 0xe4}, 2, "fnsetpm(287 only) ", "fnsetpm(287 only) "},
      {{0xdd, 0xc8}, 2, "(bad)  ", "(bad)  "},
  });
}

// Covers mnemonics that are settled only after the ModRM byte or a trailing byte has been read.
// The 66, f2 and f3 prefixes select another SSE operation here and are not shown as prefixes.
TEST(I386Decoder, MmxSseAndFixups)
{
  // The byte after the operands of 0f c2 is a comparison predicate folded into the name: 2 gives
  // cmpleps, while 9 lies beyond the eight predicates and is bad. The suffix of 0f 0f works alike,
  // with 9e giving pfadd. Register forms can rename an operation, as 0f 12 c1 is movhlps but 0f 12
  // 00 is movlps. A fence accepts only rm 0, so 0f ae e8 is lfence and 0f ae e9 is bad.
  check_cases({
      {{0x0f, 0xfe, 0xc1}, 3, "paddd  %mm1,%mm0", "paddd  mm0,mm1"},
      {{0x66, 0x0f, 0xfe, 0xc1}, 4, "paddd  %xmm1,%xmm0", "paddd  xmm0,xmm1"},
      {{0x0f, 0x58, 0xc1}, 3, "addps  %xmm1,%xmm0", "addps  xmm0,xmm1"},
      {{0xf2, 0x0f, 0x58, 0x00}, 4, "addsd  (%eax),%xmm0", "addsd  xmm0,DWORD PTR [eax]"},
      {{0x66, 0x0f, 0x28, 0xc1}, 4, "movapd %xmm1,%xmm0", "movapd xmm0,xmm1"},
      {{0x66, 0x0f, 0x2a, 0xc1}, 4, "cvtpi2pd %mm1,%xmm0", "cvtpi2pd xmm0,mm1"},
      {{0x66, 0x0f, 0x2d, 0xc1}, 4, "cvtpd2pi %xmm1,%mm0", "cvtpd2pi mm0,xmm1"},
      {{0x0f, 0xc2, 0xc1, 0x02}, 4, "cmpleps %xmm1,%xmm0", "cmpleps xmm0,xmm1"},
      {{0xf3, 0x0f, 0xc2, 0xc1, 0x02}, 5, "cmpless %xmm1,%xmm0", "cmpless xmm0,xmm1"},
      {{0x0f, 0xc2, 0xc1, 0x09}, 1, "       (bad)", "       (bad)"},
      {{0x0f, 0x12, 0xc1}, 3, "movhlps %xmm1,%xmm0", "movhlps xmm0,xmm1"},
      {{0x0f, 0x16, 0xc1}, 3, "movlhps %xmm1,%xmm0", "movlhps xmm0,xmm1"},
      {{0x0f, 0x12, 0x00}, 3, "movlps (%eax),%xmm0", "movlps xmm0,DWORD PTR [eax]"},
      {{0x0f, 0x01, 0xc8}, 3, "monitor %eax,%ecx,%edx", "monitor eax,ecx,edx"},
      {{0x0f, 0x01, 0xc9}, 3, "mwait  %eax,%ecx", "mwait  eax,ecx"},
      {{0x0f, 0x01, 0x08}, 3, "sidtl  (%eax)", "sidt   [eax]"},
      {{0x0f, 0x01, 0x38}, 3, "invlpg (%eax)", "invlpg WORD PTR [eax]"},
      {{0x0f, 0x01, 0xf8}, 3, "swapgs ", "swapgs "},
      {{0x0f, 0xae, 0xf8}, 3, "sfence ", "sfence "},
      {{0x0f, 0xae, 0xe8}, 3, "lfence ", "lfence "},
      {{0x0f, 0xae, 0xf0}, 3, "mfence ", "mfence "},
      {{0x0f, 0xae, 0xe9}, 1, "lfence (bad)", "lfence (bad)"},
      {{0x0f, 0xae, 0x38}, 3, "clflush (%eax)", "clflush [eax]"},
      {{0x0f, 0xae, 0x28}, 1, "lfence (bad)", "lfence (bad)"},
      {{0x0f, 0xa7, 0xc0}, 3, "xstorerng ", "xstorerng "},
      {{0x0f, 0xa6, 0xd0}, 3, "xsha256 ", "xsha256 "},
      {{0x0f, 0xa6, 0x00}, 1, "montmul (bad)", "montmul (bad)"},
      {{0x0f, 0x0f, 0xc1, 0x9e}, 4, "pfadd  %mm1,%mm0", "pfadd  mm0,mm1"},
      {{0x0f, 0x0f, 0xc1, 0x00}, 1, "       (bad)", "       (bad)"},
  });
}

TEST(I386Decoder, MachineNumbersAndOptions)
{
  // These bytes depend on the mode: with 16-bit addressing ModRM 0x46 means a displacement from bp
  // and the register is ax, with 32-bit addressing it means esi and eax. The first three checks
  // reach the 16-bit reading by machine number, by one option and by two options joined with a
  // comma.
  std::vector<uint8_t> mov16 = {0x8b, 0x46, 0xfc};
  EXPECT_EQ(decode(mov16, false, 2).text, "mov    -4(%bp),%ax");
  EXPECT_EQ(decode(mov16, false, 1, "i8086").text, "mov    -4(%bp),%ax");
  EXPECT_EQ(decode(mov16, false, 1, "addr16,data16").text, "mov    -4(%bp),%ax");
  // An option overrides the syntax of the entry point, in this direction and in the other one
  // below.
  EXPECT_EQ(decode(mov16, false, 1, "intel").text, "mov    eax,DWORD PTR [esi-4]");
  EXPECT_EQ(decode(mov16, true, 1, "att").text, "mov    0xfffffffc(%esi),%eax");
  // The suffix option prints the size letter even where a register already tells the size; without
  // it a register move is plain mov.
  EXPECT_EQ(decode({0x89, 0xc3}, false, 1, "suffix").text, "movl   %eax,%ebx");

  // The syntax of print_insn_i386 comes from the machine number.
  std::string text;
  disassemble_info info;
  init_disassemble_info(&info, &text, append_text);
  // The byte 0x50 is a push of eax, a single byte whose operand shows the syntax: eax or %eax.
  uint8_t nop = 0x50;
  info.buffer = &nop;
  info.buffer_vma = 0;
  info.buffer_length = 1;
  info.machine = decoder::mach_i386_i386_intel_syntax;
  EXPECT_EQ(print_insn_i386(0, &info), 1);
  EXPECT_EQ(text, "push   eax");
  text.clear();
  info.machine = decoder::mach_i386_i386;
  EXPECT_EQ(print_insn_i386(0, &info), 1);
  EXPECT_EQ(text, "push   %eax");
  EXPECT_EQ(info.bytes_per_line, 7);

  // A machine number that is not an i386 one is refused, not guessed at.
  text.clear();
  // The refusal goes out through the print callback, so the message lands in text, and the return
  // value is -1 where a length would be.
  info.machine = 77;
  EXPECT_EQ(print_insn_i386(0, &info), -1);
  EXPECT_EQ(text, "<unknown machine number 77>");
}

// Here 0x48 widens the operands to 64 bits and 0x41 extends the register number, turning push of
// register 0 into push of r8. The segment pushes and pops 06 and 17 do not exist in this mode.
TEST(I386Decoder, SixtyFourBitMode)
{
  // A rip-relative operand counts from the end of the instruction: 0x1000 + 6 + 0x10 = 0x1016,
  // printed after the text. The 8-byte immediate is little-endian, so 01 to 08 reads as
  // 0x807060504030201.
  check_cases(
      {
          {{0x48, 0x89, 0xc3}, 3, "mov    %rax,%rbx", "mov    rbx,rax"},
          {{0x41, 0x50}, 2, "push   %r8", "push   r8"},
          {{0x06}, 1, "(bad)  ", "(bad)  "},
          {{0x17}, 1, "(bad)  ", "(bad)  "},
          {{0x48, 0x63, 0xc1}, 3, "movslq %ecx,%rax", "movsxd rax,ecx"},
          {{0x8b, 0x05, 0x10, 0, 0, 0},
           6,
           "mov    16(%rip),%eax        # 0x00001016",
           "mov    eax,DWORD PTR [rip + 16]        # 0x00001016"},
          {{0x48, 0xb8, 1, 2, 3, 4, 5, 6, 7, 8},
           10,
           "mov    $0x807060504030201,%rax",
           "mov    rax,0x807060504030201"},
      },
      decoder::mach_x86_64);
}

// Memory that ends, or cannot be read, part-way through an instruction.
struct failing_reader {
  std::vector<uint8_t> bytes;
  // Status and address of each report made through the error callback.
  std::vector<std::pair<int, dis_vma>> errors;
  // Address and length of each read asked for, refused ones included.
  std::vector<std::pair<dis_vma, unsigned>> reads;
};

// Memory callback over the bytes of the failing_reader in application_data. It is all or nothing:
// a range that leaves the bytes copies none of them and returns 5, the status buffer_read_memory
// gives too.
int read_failing(dis_vma addr, uint8_t *dst, unsigned len, disassemble_info *info)
{
  auto *r = static_cast<failing_reader *>(info->application_data);
  // Recorded before the range check, so that a refused read also counts in the test's bound.
  r->reads.push_back({addr, len});
  // A read may end exactly at the end of the bytes. With 8b 45 stored, one byte at 0x1001 is
  // given, while one at 0x1002 would end at 0x1003, past 0x1002, and fails.
  if (addr < code_base || addr + len > code_base + r->bytes.size())
    return 5;
  for (unsigned i = 0; i < len; i++)
    dst[i] = r->bytes[addr - code_base + i];
  return 0;
}

// Keeps the report instead of printing it, so the decoded text holds only what the decoder wrote.
void note_error(int status, dis_vma addr, disassemble_info *info)
{
  static_cast<failing_reader *>(info->application_data)->errors.push_back({status, addr});
}

// Once one byte has been read, a later failure is not reported: that byte is shown, as a prefix
// name or as ".byte", with length 1. Only when the first byte is missing does the decoder return
// -1 and call the error callback.
TEST(I386Decoder, ReadsThatFail)
{
  struct {
    std::vector<uint8_t> bytes;
    int length;
    const char *text;
    size_t errors;
  } cases[] = {
      {{}, -1, "", 1},                    // not even the first byte
      {{0x8b}, 1, ".byte 0x8b", 0},       // ModRM missing
      {{0x8b, 0x45}, 1, ".byte 0x8b", 0}, // displacement missing
      {{0xe8, 0x10, 0x00}, 1, ".byte 0xe8", 0},
      {{0x66}, 1, "data16", 0}, // a prefix and nothing after it
      {{0x66, 0xb8, 0x34}, 1, "data16", 0},
      {{0x0f}, 1, ".byte 0xf", 0}, // the second opcode byte missing
      {{0xf3, 0x0f}, 1, "repz", 0},
  };
  for (auto &c : cases) {
    failing_reader r{c.bytes, {}, {}};
    std::string text;
    disassemble_info info;
    init_disassemble_info(&info, &text, append_text);
    info.machine = 1;
    // Both callbacks cast this pointer back, so it has to be set before decoding. The buffer
    // fields stay unset because read_failing takes the place of the buffer reader.
    info.application_data = &r;
    info.read_memory_fn = read_failing;
    info.memory_error_fn = note_error;
    EXPECT_EQ(print_insn_i386_att(code_base, &info), c.length) << c.text;
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(r.errors.size(), c.errors) << c.text;
    // Never a read beyond what the decoding needed from the instruction.
    for (auto &rd : r.reads)
      EXPECT_LE(rd.first + rd.second, code_base + 20) << c.text;
  }
}

TEST(I386Decoder, LongPrefixRunsAreBounded)
{
  // 20 bytes is the longest instruction the decoder looks at: a run of more
  // prefixes shows its first byte alone and the listing goes on.
  for (size_t n : {14, 19, 20, 21, 40}) {
    // The nop does not use the cs prefix, so every run gives the same answer, whether it fits (19
    // prefixes and the nop make 20 bytes) or not.
    std::vector<uint8_t> bytes(n, 0x2e);
    bytes.push_back(0x90);
    decoded d = decode(bytes, false);
    EXPECT_EQ(d.length, 1) << n;
    EXPECT_EQ(d.text, "cs") << n;
  }
  // The longest instruction that still decodes whole: eighteen 66 prefixes, the opcode and the
  // ModRM byte make 20. Repeating the prefix does not toggle it, so the operands are 16-bit.
  std::vector<uint8_t> used(20, 0x66);
  used[18] = 0x89;
  used[19] = 0xc3;
  decoded d = decode(used, false);
  EXPECT_EQ(d.length, 20);
  EXPECT_EQ(d.text, "mov    %ax,%bx");
}

TEST(I386Decoder, DefaultCallbacks)
{
  std::string text;
  disassemble_info info;
  init_disassemble_info(&info, &text, append_text);
  EXPECT_EQ(info.octets_per_byte, 1u);
  EXPECT_EQ(info.byte_order, decoder::dis_endian_unknown);
  EXPECT_EQ(info.display_byte_order, decoder::dis_endian_unknown);
  uint8_t bytes[4] = {1, 2, 3, 4};
  // The buffer covers 0x100 to 0x103.
  info.buffer = bytes;
  info.buffer_vma = 0x100;
  info.buffer_length = 4;
  uint8_t out[4] = {};
  // Offset 2 into the buffer, ending exactly at its end.
  EXPECT_EQ(buffer_read_memory(0x102, out, 2, &info), 0);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(buffer_read_memory(0x103, out, 2, &info), 5);
  EXPECT_EQ(buffer_read_memory(0xff, out, 1, &info), 5);
  // An address near the top of the range, where a sum taken in 32 bits would wrap to 1 and seem to
  // lie below the buffer's end.
  EXPECT_EQ(buffer_read_memory(0xffffffff, out, 2, &info), 5);

  // Status 5 is worded as an address out of bounds, another status by its number. The string is
  // not cleared between the three calls, so the check below sees their output joined; the default
  // address printer pads to eight digits.
  perror_memory(5, 0x1234, &info);
  perror_memory(13, 0x1234, &info);
  generic_print_address(0xbeef, &info);
  EXPECT_EQ(text, "Address 0x1234 is out of bounds.\nUnknown error 13\n0x0000beef");
  EXPECT_EQ(generic_symbol_at_address(0, &info), 1);
  EXPECT_EQ(generic_symbol_is_valid(nullptr, &info), 1);
}

// Branch targets go through the caller's address printer, so a debugger can
// show them symbolically; other operands never do.
TEST(I386Decoder, AddressOperandsUseTheAddressPrinter)
{
  // A call and a load. The call ends at 0x1005, and 0x1005 + 0x0b = 0x1010, which is 16 past the
  // base.
  std::vector<uint8_t> bytes = {0xe8, 0x0b, 0x00, 0x00, 0x00, 0xa1, 0x00, 0x20, 0x00, 0x00};
  std::string text;
  disassemble_info info;
  init_disassemble_info(&info, &text, append_text);
  info.buffer = bytes.data();
  info.buffer_vma = code_base;
  info.buffer_length = unsigned(bytes.size());
  info.machine = 1;
  // A lambda without captures, as it must convert to a plain function pointer; it reaches the
  // output string through the info's stream.
  info.print_address_fn = [](dis_vma addr, disassemble_info *i) {
    i->print_fn(i->stream, "<sym+%u>", unsigned(addr - 0x1000));
  };
  EXPECT_EQ(print_insn_i386(code_base, &info), 5);
  EXPECT_EQ(text, "call   <sym+16>");
  text.clear();
  // The load's operand 0x2000 is an address too, but of data, so it is printed as a number and not
  // through the printer above.
  EXPECT_EQ(print_insn_i386(code_base + 5, &info), 5);
  EXPECT_EQ(text, "mov    0x2000,%eax");
}

} // namespace
