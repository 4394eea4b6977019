#!/usr/bin/env python3
"""Times reading the symbols of a large PE image: the library's reader
(coff_symbols_bench) against llvm-nm.  The image is an EFI application with
N functions (default 200 000) and its symbol table, linked by lld-link from
generated assembly on first run and kept in the work directory.

    run_bench.py --bench BUILD/bin/coff_symbols_bench [--functions N] [--work DIR]
"""
import argparse
import os
import subprocess
import time


def generate(work, n):
    image = os.path.join(work, f"big{n}.efi")
    if os.path.exists(image):
        return image
    src = os.path.join(work, f"big{n}.s")
    with open(src, "w") as f:
        f.write("\t.text\n")
        for i in range(n):
            # Long names go to the string table, as C++ names would.
            name = f"_function_with_a_long_generated_name_{i}"
            f.write(f"\t.globl {name}\n\t.def {name}; .scl 2; .type 32; .endef\n{name}:\n\tret\n")
        f.write("\t.globl _efi_main\n\t.def _efi_main; .scl 2; .type 32; .endef\n_efi_main:\n\tret\n")
        f.write("\t.data\n")
        for i in range(n // 4):
            f.write(f"\t.globl _variable_{i}\n_variable_{i}:\n\t.long {i}\n")
    obj = os.path.join(work, f"big{n}.obj")
    subprocess.run(["llvm-mc", "-triple", "i386-pc-win32", "-filetype=obj", "-o", obj, src],
                   check=True)
    subprocess.run(["lld-link", "/nologo", "/subsystem:efi_application", "/entry:efi_main",
                    "/safeseh:no", "/debug:symtab", f"/out:{image}", obj], check=True)
    return image


def timed(cmd, repeats):
    best = None
    for _ in range(repeats):
        t0 = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        dt = (time.perf_counter() - t0) * 1000
        best = dt if best is None else min(best, dt)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True)
    ap.add_argument("--functions", type=int, default=200000)
    ap.add_argument("--work", default="/tmp/kox-coff-bench")
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    image = generate(args.work, args.functions)
    size = os.path.getsize(image)
    out = subprocess.run([args.bench, image, str(args.repeats)], check=True, capture_output=True,
                         text=True).stdout.strip()
    print(f"image {image} ({size} bytes)")
    print(f"kox:     {out}")
    print(f"llvm-nm: best {timed(['llvm-nm', image], args.repeats):.1f} ms (whole process)")
    print(f"kox process: best {timed([args.bench, image, '1'], args.repeats):.1f} ms "
          f"(whole process, one read)")


if __name__ == "__main__":
    main()
