#!/usr/bin/env python3
"""Times the library's ELF linker on 2 000 objects compiled with
-ffunction-sections, collecting unused sections (--gc-sections), and checks
that the linked program runs.  The system linker's time on the same link is
shown beside it for scale.

  run_bench.py BUILD_DIR [--runs N] [--objects N]

Each object k defines five functions and some data; f_k_0 calls f_{k+1}_0
and reads the object's used data, so a fifth of the code and half the data
survive the collection.  The objects are generated and compiled into
BUILD_DIR/bench-data/link on first use."""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import time

START = r"""
int main(void);
void _start(void)
{
  int status = main();
  __asm__ volatile("int $0x80" : : "a"(1), "b"(status));
  for (;;) {
  }
}
int main(void)
{
  extern int f_0_0(int);
  return f_0_0(0) & 0x7f;
}
"""

FLAGS = ["-m32", "-c", "-O1", "-fno-pic", "-ffreestanding", "-ffunction-sections",
         "-fdata-sections", "-fno-asynchronous-unwind-tables", "-fno-stack-protector"]


def source(k, n):
    nxt = f"f_{k + 1}_0(x + 1)" if k + 1 < n else "x"
    decl = f"int f_{k + 1}_0(int);\n" if k + 1 < n else ""
    out = [decl, f"int used_{k} = {k % 7};\nint unused_{k}[4] = {{{k}, 1, 2, 3}};\n"]
    for j in range(1, 5):
        out.append(f"int f_{k}_{j}(int x) {{ return x * {j + 1} + unused_{k}[{j - 1}]; }}\n")
    out.append(f"int f_{k}_0(int x) {{ return {nxt} + used_{k}; }}\n")
    return "".join(out)


def compile_one(args):
    src, obj = args
    subprocess.run(["gcc"] + FLAGS + ["-o", obj, src], check=True)


def objects(build_dir, n):
    data = os.path.join(build_dir, "bench-data", "link")
    os.makedirs(data, exist_ok=True)
    jobs, objs = [], []
    for k in range(-1, n):
        name = "start" if k < 0 else f"obj_{k}"
        src, obj = os.path.join(data, name + ".c"), os.path.join(data, name + ".o")
        objs.append(obj)
        if os.path.exists(obj):
            continue
        with open(src, "w") as f:
            f.write(START if k < 0 else source(k, n))
        jobs.append((src, obj))
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        list(pool.map(compile_one, jobs))
    return objs, data


def best_time(cmd, runs):
    best, detail = None, ""
    for _ in range(runs):
        start = time.perf_counter()
        res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        t = time.perf_counter() - start
        if res.returncode != 0:
            sys.exit("failed: %s\n%s%s" % (" ".join(cmd[:3]), res.stdout, res.stderr))
        if best is None or t < best:
            best, detail = t, res.stderr
    return best, detail


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--objects", type=int, default=2000)
    args = ap.parse_args()
    objs, data = objects(args.build_dir, args.objects)
    probe = os.path.join(args.build_dir, "bin", "kox_link_bench")
    out = os.path.join(data, "linked")
    t, detail = best_time([probe, "--gc-sections", "--time", out] + objs, args.runs)
    print("kox ELF link of %d objects with --gc-sections: %.3f s (%s)" %
          (len(objs), t, detail.strip()))
    res = subprocess.run(["qemu-i386", out])
    expected = sum(k % 7 for k in range(args.objects)) + args.objects - 1
    print("linked program exit status %d (expected %d)" % (res.returncode, expected & 0x7f))
    ld_out = os.path.join(data, "linked-ld")
    t_ld, _ = best_time(["ld", "-m", "elf_i386", "--gc-sections", "-e", "_start", "-o", ld_out]
                        + objs, args.runs)
    print("system ld, same link: %.3f s" % t_ld)
    return 0 if res.returncode == expected & 0x7f else 1


if __name__ == "__main__":
    sys.exit(main())
