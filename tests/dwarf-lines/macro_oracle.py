"""Turns `llvm-dwarfdump --debug-info` and `--debug-macro` output into the
plain listing the macro-information tests read:

    unit STMT_LIST MACRO_INFO COMP_DIR   a unit and its sections' offsets
    start LINE FILE                      DW_MACINFO_start_file
    end                                  DW_MACINFO_end_file
    define LINE BODY                     DW_MACINFO_define inside a file
    undef LINE NAME                      DW_MACINFO_undef inside a file
    outside N                            N entries before the first file

usage: macro_oracle.py INFO_DUMP MACRO_DUMP > OUT
"""

import re
import sys


def units(info):
    found = []
    cur = None
    for line in info.splitlines():
        if "DW_TAG_compile_unit" in line:
            cur = {}
            found.append(cur)
            continue
        if cur is None:
            continue
        m = re.search(r"DW_AT_(stmt_list|macro_info)\s+\((0x[0-9a-f]+)\)", line)
        if m:
            cur[m.group(1)] = int(m.group(2), 16)
        m = re.search(r'DW_AT_comp_dir\s+\("(.*)"\)', line)
        if m:
            cur["comp_dir"] = m.group(1)
    return found


def entries(macro):
    by_offset = {}
    cur = None
    for line in macro.splitlines():
        m = re.match(r"(0x[0-9a-f]+):$", line)
        if m:
            cur = []
            by_offset[int(m.group(1), 16)] = cur
            continue
        if cur is None:
            continue
        s = line.strip()
        m = re.match(r"DW_MACINFO_start_file - lineno: (\d+) filenum: (\d+)", s)
        if m:
            cur.append("start %s %s" % m.groups())
            continue
        if s == "DW_MACINFO_end_file":
            cur.append("end")
            continue
        m = re.match(r"DW_MACINFO_(define|undef) - lineno: (\d+) macro: (.*)$", line.lstrip(" "))
        if m:
            cur.append("%s %s %s" % m.groups())
    return by_offset


def main():
    info = open(sys.argv[1]).read()
    macro = open(sys.argv[2]).read()
    by_offset = entries(macro)
    out = []
    for u in units(info):
        if "macro_info" not in u:
            continue
        out.append("unit %d %d %s" % (u["stmt_list"], u["macro_info"], u.get("comp_dir", "")))
        outside = 0
        started = False
        for e in by_offset.get(u["macro_info"], []):
            if e.startswith("start"):
                started = True
            if not started:
                outside += 1
                continue
            out.append(e)
        out.append("outside %d" % outside)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
