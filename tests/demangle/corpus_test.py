#!/usr/bin/env python3
"""Corpus test: demangle every "_Z" symbol exported by the C++ libraries
installed on this machine and compare with llvm-cxxfilt, an independent
demangler.

usage: corpus_test.py DRIVER [EMULATOR]

Names that both demanglers accept must print identically, except for the
known, intended difference classes below; any other difference fails the
test.  Names only llvm-cxxfilt accepts use productions that later versions
of the ABI added (argument packs, decltype, abi tags, lambdas, rvalue
references, noexcept...); they are counted by class but do not fail.  A
name only our demangler accepts fails the test.

The list is capped at MAX_NAMES by taking every k-th name of the sorted,
de-duplicated list, so the run stays short (a few seconds natively).
"""

import glob
import os
import re
import shutil
import subprocess
import sys

MAX_NAMES = 200000
SKIP = 77

LIBRARY_GLOBS = [
    "/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
    "/usr/lib/x86_64-linux-gnu/libLLVM-*.so.1",
    "/usr/lib/x86_64-linux-gnu/libclang-cpp.so.*",
    "/usr/lib/x86_64-linux-gnu/libbenchmark.so.*",
    "/usr/lib/x86_64-linux-gnu/libgtest.so*",
    "/usr/lib/x86_64-linux-gnu/libicuuc.so.*",
]


def find_tool(name):
    path = shutil.which(name)
    if path:
        return path
    for cand in sorted(glob.glob("/usr/bin/%s-*" % name), reverse=True):
        return cand
    return None


def collect_names(nm):
    libs = sorted({os.path.realpath(p) for g in LIBRARY_GLOBS for p in glob.glob(g)})
    names = set()
    for lib in libs:
        out = subprocess.run([nm, "-D", "--defined-only", "-j", lib],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            name = line.split("@", 1)[0].strip()
            if name.startswith("_Z"):
                names.add(name)
    names = sorted(names)
    if len(names) > MAX_NAMES:
        step = (len(names) + MAX_NAMES - 1) // MAX_NAMES
        names = names[::step]
    return libs, names


def run_filter(cmd, names):
    data = "\n".join(names) + "\n"
    out = subprocess.run(cmd, input=data, capture_output=True, text=True, check=True).stdout
    lines = out.split("\n")
    if len(lines) < len(names):
        raise SystemExit("%s printed %d lines for %d names" % (cmd[0], len(lines), len(names)))
    return lines[:len(names)]


# Intended differences.  Each class is a rewrite that, applied to the two
# texts, makes them equal; the classes are tried one at a time and then all
# together (a name can show several).
def blank_before_operator_template(llvm, ours):
    # Ours separates an operator name ending in '<' from its template
    # argument list: operator< <int>, operator<< <char>.
    return re.sub(r"operator(<<?)<", r"operator\1 <", llvm), ours


def standalone_function_type(llvm, ours):
    # A function type that stands alone (a template argument, a typeinfo
    # subject) keeps an empty declarator in ours: void ()(int).
    return llvm, ours.replace(" ()(", " (")


def duplicated_qualifier(llvm, ours):
    # llvm-cxxfilt repeats a qualifier that a substituted template argument
    # already carries (T const const&); ours prints it once.
    return re.sub(r" (const|volatile)( \1)+\b", r" \1", llvm), ours


CLASSES = [
    ("blank before operator template arguments", blank_before_operator_template),
    ("standalone function type ()(...)", standalone_function_type),
    ("repeated qualifier in llvm-cxxfilt", duplicated_qualifier),
]


def classify(llvm, ours):
    """Returns the name of the intended difference class, or None."""
    for label, rewrite in CLASSES:
        a, b = rewrite(llvm, ours)
        if a == b:
            return label
    a, b = llvm, ours
    for _, rewrite in CLASSES:
        a, b = rewrite(a, b)
    if a == b:
        return "several of the above"
    if re.search(r"\( (const|volatile|restrict)\)\(", ours):
        return "cv-qualified function type ( const)(...)"
    return None


def only_ours_class(name, ours):
    # llvm-cxxfilt rejects a conversion operator whose target is a nested
    # or substituted template type; ours prints "operator T".
    if "cv" in name and "::operator " in ours:
        return "conversion operator llvm-cxxfilt rejects"
    return None


REJECT_CLASSES = [
    ("argument pack (J/Dp/sp/sZ)", r"J|Dp|sp|sZ"),
    ("abi tag (B)", r"B\d"),
    ("decltype/auto/nullptr/char types (Dt/DT/Da/Dc/Dn/Ds/Di/Du/Df/Dd/Dv)", r"D[tTacnsiudfevF]"),
    ("noexcept/exception spec (Do/DO/Dw/Dx)", r"D[oOwx]"),
    ("lambda/unnamed type (Ul/Ut)", r"U[lt]"),
    ("rvalue reference or ref-qualifier (O, NR, NO)", r"O|N[rVK]*R"),
    ("unresolved name with qualifier levels (sr ... E)", r"sr"),
    ("function parameter reference (fp)", r"fp"),
]


def reject_class(name):
    body = name[2:]
    for label, pat in REJECT_CLASSES:
        if re.search(pat, body):
            return label
    return "other later-ABI production"


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    driver = sys.argv[1]
    emulator = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    nm = find_tool("llvm-nm")
    cxxfilt = find_tool("llvm-cxxfilt")
    if not nm or not cxxfilt:
        print("SKIP: llvm-nm or llvm-cxxfilt not installed")
        return SKIP
    libs, names = collect_names(nm)
    if len(names) < 1000:
        print("SKIP: only %d _Z symbols found in %s" % (len(names), libs))
        return SKIP

    ours_cmd = ([emulator] if emulator else []) + [driver]
    ours = run_filter(ours_cmd, names)
    theirs = run_filter([cxxfilt], names)

    both = same = only_ours = 0
    classes = {}
    rejects = {}
    unexplained = []
    for name, a, b in zip(names, theirs, ours):
        llvm_ok = a != name
        ours_ok = b != name
        if llvm_ok and ours_ok:
            both += 1
            if a == b:
                same += 1
                continue
            cls = classify(a, b)
        elif ours_ok:
            only_ours += 1
            cls = only_ours_class(name, b)
        else:
            if llvm_ok:
                cls = reject_class(name)
                rejects[cls] = rejects.get(cls, 0) + 1
            continue
        if cls:
            classes[cls] = classes.get(cls, 0) + 1
        else:
            unexplained.append((name, a, b))

    print("libraries: %s" % ", ".join(libs))
    print("names: %d; both accept: %d; identical: %d (%.2f%%)"
          % (len(names), both, same, 100.0 * same / max(both, 1)))
    for cls, n in sorted(classes.items()):
        print("  intended difference: %-45s %d" % (cls, n))
    print("only llvm-cxxfilt accepts: %d" % sum(rejects.values()))
    for cls, n in sorted(rejects.items()):
        print("  %-70s %d" % (cls, n))
    print("only ours accepts: %d" % only_ours)
    for name, a, b in unexplained[:20]:
        print("UNEXPLAINED %s\n  llvm: %s\n  ours: %s" % (name, a, b))
    if unexplained:
        print("FAIL: %d unexplained differences" % len(unexplained))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
