"""The C++ program of the scale benchmarks: UNITS units, each with its own
namespace app_N holding a class template, a polymorphic class WidgetN whose
members are a std::map, a std::vector, a std::unordered_map, a
std::shared_ptr and a std::function, and 20 functions that use std::sort
and std::ostringstream; built with g++ -m32 -g -gdwarf-2 -O0.  The units
are written and compiled in parallel, and a program already built is kept.
"""

import concurrent.futures
import os
import shutil
import subprocess

FUNCTIONS = 20
FLAGS = ["-m32", "-g", "-gdwarf-2", "-O0"]


def unit_source(n):
    fns = []
    for k in range(FUNCTIONS):
        fns.append("""
int work_%(n)d_%(k)d(std::vector<int> v, int seed)
{
  std::sort(v.begin(), v.end());
  std::ostringstream out;
  out << "work %(n)d %(k)d " << seed;
  for (int x : v)
    out << ' ' << x;
  return static_cast<int>(out.str().size()) + seed * %(k1)d;
}
""" % {"n": n, "k": k, "k1": k + 1})
    return """#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace app_%(n)d {

template <typename T> class Holder%(n)d {
public:
  explicit Holder%(n)d(T v) : value_(v) {}
  T get() const { return value_; }
  void set(T v) { value_ = v; }
private:
  T value_;
};

class Base%(n)d {
public:
  virtual ~Base%(n)d() {}
  virtual int score() const = 0;
  virtual std::string name() const { return "base%(n)d"; }
};

class Widget%(n)d : public Base%(n)d {
public:
  Widget%(n)d() : shared_(std::make_shared<int>(%(n)d)), fn_([](int x) { return x + %(n)d; }) {}
  int score() const override;
  std::string name() const override;
  void add(const std::string &k, int v) { byname_[k] = v; all_.push_back(v); index_[v] = k; }
private:
  std::map<std::string, int> byname_;
  std::vector<int> all_;
  std::unordered_map<int, std::string> index_;
  std::shared_ptr<int> shared_;
  std::function<int(int)> fn_;
};

int Widget%(n)d::score() const
{
  int s = fn_(*shared_);
  for (int v : all_)
    s += v;
  return s + static_cast<int>(byname_.size() + index_.size());
}

std::string Widget%(n)d::name() const
{
  std::ostringstream out;
  out << "widget" << %(n)d << ':' << byname_.size();
  return out.str();
}
%(fns)s
int run_%(n)d(int seed)
{
  Widget%(n)d w;
  w.add("one", seed);
  w.add("two", seed + 1);
  Holder%(n)d<int> h(seed);
  Holder%(n)d<double> d(seed * 0.5);
  h.set(h.get() + static_cast<int>(d.get()));
  std::vector<int> v{3, 1, 2, seed};
  Base%(n)d *b = &w;
  int acc = b->score() + static_cast<int>(b->name().size()) + h.get();
%(calls)s  return acc;
}

} // namespace app_%(n)d
""" % {"n": n, "fns": "".join(fns),
       "calls": "".join("  acc += work_%d_%d(v, acc);\n" % (n, k) for k in range(FUNCTIONS))}


def main_source(units):
    decls = "".join("namespace app_%d { int run_%d(int); }\n" % (n, n) for n in range(units))
    calls = "".join("  acc += app_%d::run_%d(acc & 7);\n" % (n, n) for n in range(units))
    return decls + "int main(int argc, char **)\n{\n  int acc = argc;\n  if (argc > 100) {\n" + \
        calls + "  }\n  return acc & 1;\n}\n"


def _same_unit_built(folder, name, text):
    """An object of the same source built for a program of another size."""
    work = os.path.dirname(folder)
    for other in sorted(os.listdir(work)):
        src = os.path.join(work, other, name + ".cc")
        obj = os.path.join(work, other, name + ".o")
        if other != os.path.basename(folder) and os.path.exists(obj) and os.path.exists(src):
            with open(src) as f:
                if f.read() == text:
                    return obj
    return None


def compile_unit(src, obj, text, flags=FLAGS, prefix=()):
    """OBJ compiled from TEXT (written to SRC) with FLAGS, unless it is
    there already or a program of another size has built the same text."""
    if os.path.exists(obj):
        return obj
    with open(src, "w") as f:
        f.write(text)
    built = _same_unit_built(os.path.dirname(obj), os.path.basename(src)[:-3], text)
    if built is not None:
        shutil.copyfile(built, obj)
        return obj
    subprocess.run(list(prefix) + ["g++"] + list(flags) + ["-c", src, "-o", obj + ".tmp"],
                   check=True)
    os.replace(obj + ".tmp", obj)
    return obj


def link_program(folder, prog, sources, jobs=8, flags=FLAGS, prefix=()):
    """PROG linked from SOURCES ((file name, text) pairs) compiled in FOLDER,
    JOBS at a time."""
    tasks = [(os.path.join(folder, name), os.path.join(folder, name[:-3] + ".o"), text)
             for name, text in sources]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        objs = list(pool.map(lambda t: compile_unit(*t, flags=flags, prefix=prefix), tasks))
    subprocess.run(["g++", "-m32", "-no-pie", "-o", prog + ".tmp"] + objs, check=True)
    os.replace(prog + ".tmp", prog)
    return prog


def generate(work, units, jobs=8):
    """The path of the UNITS-unit program under WORK, built if missing."""
    folder = os.path.join(work, "cxx%d" % units)
    prog = os.path.join(folder, "cxxprog")
    if os.path.exists(prog):
        return prog
    os.makedirs(folder, exist_ok=True)
    sources = [("u%d.cc" % n, unit_source(n)) for n in range(units)]
    sources.append(("main.cc", main_source(units)))
    return link_program(folder, prog, sources, jobs)


if __name__ == "__main__":
    import sys
    print(generate(sys.argv[1], int(sys.argv[2])))
