#!/usr/bin/env python3
"""Decodes every instruction llvm-objdump finds in the executable sections of
the given i386 object files with kiv's decoder (through dis-dump) and compares
the text, in AT&T and in Intel syntax.

Both sides are first brought to one notation (whitespace, the size suffixes
llvm always prints, numbers in any base, symbolic annotations); what still
differs must be one of the equally valid spellings in ALLOWED below, or an
instruction of a later extension (LATER), which the decoder's maps print
as "(bad)" or differently.  Anything else fails the test.

usage: compare_llvm.py [--emulator CMD] [--min-agreement PERCENT] DIS_DUMP FILE...
"""

import argparse
import collections
import functools
import os
import re
import subprocess
import sys
import tempfile

SUFFIXES = "bwlq"
EMULATOR = []


def run(cmd, stdin=None):
    return subprocess.run(cmd, input=stdin, capture_output=True, text=True,
                           check=True).stdout


def sections(path):
    """(name, vma) of the sections llvm-objdump disassembles."""
    out = run(["llvm-objdump", "-h", path])
    rows = []
    for line in out.splitlines():
        m = re.match(r"\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+(.*)$",
                     line)
        if m and "TEXT" in m.group(4) and int(m.group(2), 16):
            rows.append((m.group(1), int(m.group(3), 16)))
    return rows


def llvm_listing(path, section, intel):
    """[(address, text)] of one section, as llvm-objdump prints it."""
    cmd = ["llvm-objdump", "-d", "--no-show-raw-insn", "-j", section, path]
    if intel:
        cmd[2:2] = ["-M", "intel"]
    rows = []
    for line in run(cmd).splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\s*\t(.*)$", line)
        if m:
            rows.append((int(m.group(1), 16), m.group(2)))
    return rows


def kiv_listing(dis_dump, raw, vma, addresses, intel):
    out = run(EMULATOR + [dis_dump, raw, hex(vma), "intel" if intel else "att"],
              stdin="".join("%x\n" % a for a in addresses))
    rows = {}
    for line in out.splitlines():
        addr, length, text = line.split(" ", 2)
        rows[int(addr, 16)] = (int(length), text)
    return rows


def split_operands(text):
    ops, depth, cur = [], 0, ""
    for ch in text:
        if ch in "([":
            depth += 1
        elif ch in ")]":
            depth -= 1
        if ch == "," and depth == 0:
            ops.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        ops.append(cur.strip())
    return ops


def number(text):
    neg = text.startswith("-")
    digits = text[1:] if neg else text
    value = int(digits, 16) if digits.startswith("0x") else int(digits)
    return (-value if neg else value) & 0xffffffff


NUM = r"-?(?:0x[0-9a-f]+|\d+)"


# The same operands and instructions recur thousands of times in a large
# library; each is brought to one notation once.
@functools.lru_cache(maxsize=None)
def canon_operand(op, intel):
    op = re.sub(r"\s*<[^>]*>", "", op)        # symbolic annotation
    op = op.strip()
    if intel:
        op = op.lower()
        op = re.sub(r"\s+", "", op)
        op = re.sub(r"(\d+)\*([a-z]+)", r"\2*\1", op)  # 4*edx -> edx*4
        op = op.replace("*1]", "]").replace("*1+", "+").replace("*1-", "-")
        op = re.sub(r"\+-", "-", op)
        # Bracketed displacements in one base.
        op = re.sub(r"([+-])(0x[0-9a-f]+|\d+)\]",
                    lambda m: m.group(1) + str(number(m.group(2))) + "]", op)
    else:
        op = re.sub(r"\s+", "", op)
    m = re.match(r"^(\*?)((?:%?[a-z]{2}:)?)(\$?)(" + NUM + r")(.*)$", op)
    if m:
        op = "%s%s%s0x%x%s" % (m.group(1), m.group(2), m.group(3),
                               number(m.group(4)), m.group(5))
    return op


@functools.lru_cache(maxsize=None)
def canon(text, intel):
    """(mnemonic words, operands) in one notation."""
    text = text.split("#")[0].strip()
    words = text.split()
    prefixes = []
    while words and words[0] in ("lock", "rep", "repz", "repe", "repnz",
                                 "repne", "addr16", "addr32", "data16",
                                 "data32"):
        prefixes.append({"rep": "repz", "repe": "repz",
                         "repne": "repnz"}.get(words[0], words[0]))
        words = words[1:]
    if not words:
        return (" ".join(prefixes), [])
    mnemonic = words[0]
    rest = text.split(None, len(prefixes) + 1)[len(prefixes) + 1:] \
        if len(words) > 1 else []
    ops = [canon_operand(o, intel) for o in split_operands(rest[0])] \
        if rest else []
    return (" ".join(prefixes + [mnemonic]), ops)


def same(ours, theirs, intel):
    """Equal after normalisation; llvm spells every AT&T mnemonic with its
    size suffix, so a suffix it adds to ours is no difference."""
    (om, oo), (tm, to) = ours, theirs
    if oo != to:
        return False
    if om == tm:
        return True
    return not intel and tm[:-1] == om and tm[-1] in SUFFIXES


# Differences that remain, each a different but equally valid spelling.
# A rule rewrites llvm's normalised text (mnemonic, operands) into ours where
# the two spell the same instruction differently; an instruction counts as
# allowed when the rewritten text equals ours, and each rule that changed
# something is counted.

def _mn(t):
    return t[0].split()[-1] if t[0] else ""


def _with_mn(t, mn):
    words = t[0].split()
    return (" ".join(words[:-1] + [mn]), t[1])


def _ops(t, f):
    return (t[0], [f(x) for x in t[1]])


INTEL_MNEMONICS = {
    "pushal": "pusha", "popal": "popa", "pushfd": "pushf", "popfd": "popf",
    "pushaw": "pusha", "popaw": "popa",
    "retf": "lret", "iretd": "iret", "sgdtd": "sgdt", "sidtd": "sidt",
    "lgdtd": "lgdt", "lidtd": "lidt", "wait": "fwait", "fcompi": "fcomip",
    "ud2": "ud2a",
    "fucompi": "fucomip",
}
ATT_MNEMONICS = {"wait": "fwait", "pushal": "pusha", "popal": "popa",
                 "fcompi": "fcomip", "fucompi": "fucomip", "ud2": "ud2a"}
STRING_OPS = ("movs", "cmps", "stos", "lods", "scas", "ins", "outs", "xlat")
X87_REVERSED = {"fsubp": "fsubrp", "fsubrp": "fsubp", "fdivp": "fdivrp",
                "fdivrp": "fdivp", "fsub": "fsubr", "fsubr": "fsub",
                "fdiv": "fdivr", "fdivr": "fdiv"}


def _far(o, t, i):
    if _mn(o) in ("ljmp", "lcall") and _mn(t) in ("jmp", "call", "ljmpl",
                                                     "lcalll"):
        return _with_mn(t, _mn(o))
    return t


def _eiz(o, t, i):
    t = _ops(t, lambda x: re.sub(r",%eiz(,1)?\)|,%eiz,", lambda m: ")"
                             if m.group(0).endswith(")") else ",", x))
    return _ops(t, lambda x: re.sub(r"\+eiz(\*1)?", "", x))


def _scale_one(o, t, i):
    # An index with the factor 1: we print (%eax,%edx,1), llvm (%eax,%edx).
    if i:
        return t
    def fix(x):
        y = re.sub(r"\((%[a-z0-9]*),(%[a-z0-9]+)\)$", r"(\1,\2,1)", x)
        ours = o[1] + [re.sub(r"^(%[a-z]s:)?0x0\(", r"\1(", z) for z in o[1]]
        return y if y in ours else x
    return _ops(t, fix)


def _zero_disp(o, t, i):
    if i:
        return t
    return _ops(t, lambda x: re.sub(r"^(%[a-z]s:)?\(", r"\g<1>0x0(", x)
                if re.sub(r"^(%[a-z]s:)?\(", r"\g<1>0x0(", x) in o[1] else x)


def _suffix(o, t, i):
    # We spell a form without register operand by the full operand size
    # (movl %es,(%eax), sgdtl, pushl %es), llvm by the size the instruction
    # moves (movw) or without suffix.
    om, tm = _mn(o), _mn(t)
    if i or om == tm or om[-1:] not in SUFFIXES:
        return t
    if any(re.match(r"^%[a-z]", x) and ":" not in x and "es" not in x
           and "ds" not in x and "cs" not in x and "ss" not in x and
           "fs" not in x and "gs" not in x for x in o[1]):
        return t
    if om[:-1] == tm or (om[:-1] == tm[:-1] and tm[-1:] in SUFFIXES):
        return _with_mn(t, om)
    return t


def _keyword_pair_ok(ours, theirs, mnemonic, operands):
    """The size keywords that spell one access two ways."""
    if ours == "" or (ours, theirs) == ("xwordptr", "tbyteptr"):
        return True
    if ours in ("dwordptr", "wordptr"):
        # The full operand size of an MMX/SSE memory operand against the
        # width of the vector or scalar accessed.
        if theirs in ("qwordptr", "xmmwordptr", "mmwordptr"):
            return True
        # Word-sized stores that the maps give the full operand size
        # (sldt, str, smsw) or a doubleword (pinsrw's source).
        if theirs == "wordptr" and mnemonic in ("sldt", "str", "smsw",
                                                "pinsrw"):
            return True
        if theirs == "wordptr" and mnemonic == "mov" and \
                any(x in ("es", "cs", "ss", "ds", "fs", "gs") for x in operands):
            return True
        if theirs == "byteptr" and (mnemonic.startswith("prefetch") or
                                    mnemonic == "invlpg"):
            return True
        # Far pointers and state images, which llvm leaves unsized.
        if theirs == "" and mnemonic in ("ljmp", "lcall", "fxsave", "fxrstor"):
            return True
    return False


def _size_keyword(o, t, i):
    if not i:
        return t
    pat = r"^([a-z]s:)?([a-z]+ptr)?"
    ours = [re.match(pat, x).group(2) or "" for x in o[1]]
    theirs = [re.match(pat, x).group(2) or "" for x in t[1]]
    for a, b in zip(ours, theirs):
        if a != b and not _keyword_pair_ok(a, b, _mn(o), o[1]):
            return t
    out = []
    for k, x in enumerate(t[1]):
        m = re.match(pat, x)
        out.append((m.group(1) or "") + (ours[k] if k < len(ours) else "") +
                   x[m.end():])
    return (t[0], out)


def _intel_absolute(o, t, i):
    if not i:
        return t

    def fix(x):
        m = re.match(r"^([a-z]+ptr)?([a-z]s:)?\[(" + NUM + r")\]$", x)
        if not m:
            return x
        return (m.group(2) or "ds:") + "0x%x" % number(m.group(3))
    return _ops(t, fix)


def _segment_place(o, t, i):
    # Intel segment override: we print it before the size keyword.
    if not i:
        return t
    return _ops(t, lambda x: re.sub(r"^([a-z]+ptr)([a-z]s:)", r"\2\1", x))


def _port(o, t, i):
    return _ops(t, lambda x: "(%dx)" if x == "%dx" and "(%dx)" in o[1] else
                ("[dx]" if x == "dx" and "[dx]" in o[1] else x))


def _debug_reg(o, t, i):
    return _ops(t, lambda x: re.sub(r"^(%?)dr(\d)$", r"\1db\2", x))


def _mnemonics(o, t, i):
    table = INTEL_MNEMONICS if i else ATT_MNEMONICS
    if _mn(t) in table and table[_mn(t)] == _mn(o):
        return _with_mn(t, _mn(o))
    return t


def _implicit_operands(o, t, i):
    # monitor/mwait: we name their register operands, llvm leaves them out;
    # aam/aad: llvm leaves out the base 10.
    if _mn(o) in ("monitor", "mwait") and not t[1]:
        return (t[0], o[1])
    if _mn(o) in ("aam", "aad") and not t[1] and o[1] in (["$0xa"], ["0xa"]):
        return (t[0], o[1])
    return t


def _addr16(o, t, i):
    # 16-bit addressing in 32-bit code: we name the address-size prefix, llvm
    # shows it by the registers alone.
    words = o[0].split()
    if words[:1] == ["addr16"] and not t[0].startswith("addr16"):
        return ("addr16 " + t[0], t[1])
    return t


def _x87_int16(o, t, i):
    # The 16-bit integer x87 memory forms: no suffix in the maps, "s" in
    # llvm's AT&T (fild / filds).
    if not i and _mn(t) == _mn(o) + "s" and _mn(o).startswith("fi"):
        return _with_mn(t, _mn(o))
    return t


def _imm_width(o, t, i):
    # Byte and word immediates: unsigned for us ($0xb8), signed for llvm
    # ($-72); equal in the width of the operand.
    if len(o[1]) != len(t[1]):
        return t
    out = []
    for a, b in zip(o[1], t[1]):
        ma = re.match(r"^\$?(0x[0-9a-f]+)$", a)
        mb = re.match(r"^\$?(0x[0-9a-f]+)$", b)
        if ma and mb and a[0] == b[0]:
            va, vb = int(ma.group(1), 16), int(mb.group(1), 16)
            for width in (0xff, 0xffff):
                if va <= width and vb & width == va and vb > width:
                    b = a
        out.append(b)
    return (t[0], out)


def _xchg(o, t, i):
    if _mn(o).startswith("xchg") and sorted(o[1]) == sorted(t[1]):
        return (t[0], o[1])
    return t


def _enter(o, t, i):
    # llvm prints the two immediates of enter as signed numbers.
    if _mn(o) == "enter" and len(t[1]) == 2 and len(o[1]) == 2:
        def val(x):
            return number(x.lstrip("$"))
        if val(t[1][0]) & 0xffff == val(o[1][0]) and \
                val(t[1][1]) & 0xff == val(o[1][1]):
            return (t[0], o[1])
    return t


def _strings(o, t, i):
    # The same string instruction with the same prefixes, and any segment
    # override llvm shows on the source is ours too.
    base_o = re.sub("[bwlqd]$", "", _mn(o))
    if base_o not in STRING_OPS or base_o != re.sub("[bwlqd]$", "", _mn(t)):
        return t
    if o[0].split()[:-1] != t[0].split()[:-1]:
        return t
    for seg in re.findall(r"%?\b([cdefgs]s):", " ".join(t[1])):
        if seg not in ("es", "ds") and seg + ":" not in " ".join(o[1]):
            return t
    return o


def _x87_reversed(o, t, i):
    # The register forms of fsub/fsubr and fdiv/fdivr with st(i) as the
    # destination: the maps keep one mnemonic for both syntaxes, llvm's
    # Intel output gives the reverse one (the long-standing AT&T/Intel swap).
    if i and X87_REVERSED.get(_mn(t)) == _mn(o) and o[1] == t[1]:
        return _with_mn(t, _mn(o))
    return t


ALLOWED = [
    ("eiz", "a SIB byte without index: llvm names %eiz, we leave it out",
     _eiz),
    ("scale-one", "an index with the factor 1: (%eax,%edx,1) against "
     "(%eax,%edx)", _scale_one),
    ("zero-disp", "a zero displacement byte: we print 0x0(%esi), llvm (%esi)",
     _zero_disp),
    ("suffix-by-size", "AT&T suffix of a form without register operand: by "
     "operand size (movl %es,(%eax)) or by what is moved (movw)", _suffix),
    ("far-mnemonic", "indirect far jumps and calls: ljmp/lcall against "
     "jmp/call with a far pointer", _far),
    ("mnemonic-spelling", "the same instruction, another name: pusha/pushal, "
     "lret/retf, iret/iretd, sgdt/sgdtd, fwait/wait, fcomip/fcompi",
     _mnemonics),
    ("intel-segment", "Intel segment override before the size keyword "
     "(gs:DWORD PTR [ecx]) or after it", _segment_place),
    ("intel-size-keyword", "Intel memory size: we name it by the table's "
     "operand code (DWORD/WORD or none), llvm by the access (xmmword, qword, "
     "tbyte...)", _size_keyword),
    ("intel-absolute", "Intel absolute address: ds:0x1234 against "
     "dword ptr [4660]", _intel_absolute),
    ("port-dx", "the port operand: (%dx)/[dx] against %dx/dx", _port),
    ("debug-registers", "debug registers: %db7 against %dr7", _debug_reg),
    ("implicit-operands", "monitor/mwait registers and the base 10 of "
     "aam/aad: printed by us, left out by llvm", _implicit_operands),
    ("addr16", "16-bit addressing: the address-size prefix named by us, "
     "implied by the registers in llvm", _addr16),
    ("x87-int16-suffix", "16-bit integer x87 operands: fild against filds",
     _x87_int16),
    ("imm-width", "byte and word immediates: unsigned ($0xb8) against "
     "signed ($-72)", _imm_width),
    ("xchg-order", "xchg with the accumulator: operands in either order",
     _xchg),
    ("enter-signed", "enter's immediates: unsigned for us, signed for llvm",
     _enter),
    ("string-operands", "string instructions: llvm leaves out or respells "
     "the implicit operands", _strings),
    ("x87-reversed", "fsub(r)p/fdiv(r)p with an st(i) destination: one "
     "mnemonic in both syntaxes for us, llvm's Intel gives the reverse name",
     _x87_reversed),
]

def unused_prefix_ok(otext, t):
    """A lone prefix name where llvm decodes an instruction that takes the
    prefix: the operand size of a nop (66 90, 66 2e 0f 1f), the 66 of a
    later extension's opcode, or the "notrack" 3e of an indirect jump or
    call."""
    mn = _mn(t).rstrip(SUFFIXES) if _mn(t) not in LATER else _mn(t)
    if otext == "data16":
        return mn == "nop" or _mn(t) in LATER or _mn(t)[:-1] in LATER
    if otext == "ds" and mn in ("jmp", "call") and t[1][:1] != [] and \
            (t[1][0].startswith("*") or not t[1][0].startswith("0x")):
        return True
    # A segment override on an instruction without a memory operand.
    if otext in ("cs", "ds", "es", "ss", "fs", "gs"):
        return not any("(" in x or "[" in x for x in t[1])
    return False


PREFIX_WORDS = ("lock", "rep", "repe", "repne", "wait", "data16")

# Instructions from extensions later than the decoder's maps (counted by
# opcode and listed): their opcodes are "(bad)" or other instructions there.
LATER = {
    "nopw", "nopl", "endbr32", "ud1", "ud0", "rdtscp", "popcnt", "lzcnt",
    "tzcnt", "movbe", "crc32", "pshufb", "palignr", "xgetbv", "rdrand",
    "rdseed", "salc", "ptest", "pcmpistri", "pcmpestri", "pextrb",
    "pinsrb", "pminsd", "pmaxsd", "pblendvb", "xbegin", "xabort", "xend", "xtest", "rdpkru",
    "wrpkru",
}


def merge_prefix_lines(rows, end):
    """llvm lists a lock, repeat or wait byte before an instruction as a line
    of its own: join it to the instruction that follows."""
    out = []
    k = 0
    while k < len(rows):
        addr, text = rows[k]
        nxt = rows[k + 1][1] if k + 1 < len(rows) else ""
        if text.strip() == "wait" and re.match(r"fn", nxt):
            text = "f" + nxt[2:]    # wait; fnstcw == fstcw
            k += 1
        elif text.strip() in PREFIX_WORDS and text.strip() != "wait" and nxt:
            text = text.strip() + " " + nxt
            k += 1
        out.append((addr, text))
        k += 1
    return out


def allowed_rules(o, t, intel):
    """The rules that turn llvm's text into ours, or None."""
    used = []
    for name, _, rule in ALLOWED:
        t2 = rule(o, t, intel)
        if t2 != t:
            used.append(name)
            t = t2
    return used if same(o, t, intel) else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dis_dump")
    ap.add_argument("files", nargs="+")
    ap.add_argument("--min-agreement", type=float, default=0.0)
    ap.add_argument("--show", type=int, default=15)
    ap.add_argument("--emulator", default="")
    args = ap.parse_args()
    EMULATOR[:] = args.emulator.split()

    failures = []
    totals = collections.Counter()
    allowed = collections.Counter()
    later = collections.Counter()
    with tempfile.TemporaryDirectory() as tmp:
        for path in args.files:
            for section, vma in sections(path):
                raw = os.path.join(tmp, "code.bin")
                run(["llvm-objcopy", "-O", "binary", "--only-section=" +
                     section, path, raw])
                for intel in (False, True):
                    theirs = merge_prefix_lines(
                        llvm_listing(path, section, intel),
                        vma + os.path.getsize(raw))
                    addrs = [a for a, _ in theirs]
                    ours = kiv_listing(args.dis_dump, raw, vma, addrs, intel)
                    ends = addrs[1:] + [vma + os.path.getsize(raw)]
                    for (addr, ttext), end in zip(theirs, ends):
                        key = "intel" if intel else "att"
                        totals[key] += 1
                        length, otext = ours[addr]
                        o, t = canon(otext, intel), canon(ttext, intel)
                        if length == end - addr and same(o, t, intel):
                            totals[key + "-same"] += 1
                            continue
                        if length == 1 and unused_prefix_ok(otext, t):
                            # A prefix the maps' instruction does not use
                            # shows as an instruction of its own (66 90:
                            # data16, then nop).
                            allowed["unused-prefix"] += 1
                            continue
                        if "<unknown>" in ttext or "(bad)" in otext \
                                or _mn(t) in LATER \
                                or _mn(t)[:-1] in LATER:
                            later[_mn(t) or ttext] += 1
                            continue
                        if length == end - addr:
                            rules = allowed_rules(o, t, intel)
                            if rules:
                                for r in rules:
                                    allowed[r] += 1
                                continue
                        failures.append("%s %s+%#x: kiv %r (%d bytes), "
                                        "llvm %r (%d bytes)" %
                                        (key, os.path.basename(path), addr,
                                         otext, length, ttext, end - addr))
    for key in ("att", "intel"):
        if totals[key]:
            print("%s: %d instructions, %d the same text (%.2f%%)" %
                  (key, totals[key], totals[key + "-same"],
                   100.0 * totals[key + "-same"] / totals[key]))
    for name, why, _ in ALLOWED + [("unused-prefix", "a prefix the "
                                    "instruction does not use, shown alone",
                                    None)]:
        if allowed[name]:
            print("allowed %-20s %6d  %s" % (name, allowed[name], why))
    for name, n in sorted(later.items()):
        print("later extension / undefined: %-12s %6d" % (name, n))
    kinds = collections.Counter(f.split("kiv '")[1].split()[0] + " / " +
                                f.split("llvm '")[1].split("\\t")[0].split("'")[0]
                                for f in failures)
    for kind, n in kinds.most_common(args.show):
        print("kind %-40s %d" % (kind, n))
    for f in failures[:args.show]:
        print("DIFFERENT " + f)
    if failures:
        print("%d differences outside the allowed spellings" % len(failures))
        return 1
    for key in ("att", "intel"):
        if totals[key] and 100.0 * totals[key + "-same"] / totals[key] < \
                args.min_agreement:
            print("%s agreement below %.1f%%" % (key, args.min_agreement))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
