"""A C++ program of UNITS units of another shape than bench/cxxscale's:

  * a shared header with class templates over a non-type parameter
    (shapes::Ring<N>, shapes::Grid<T, N>) and a class template over a type
    (shapes::Registry<T>); every unit instantiates Ring with a number of
    its own and Ring<8>, Grid<int, n % 7 + 2>, Registry<int> and
    Registry<std::string>, the latter ones alike in many units;
  * a polymorphic base shapes::Shape (defined in a unit of its own) with
    protected members (a std::string, a std::vector, a Ring<8> and a
    std::function), and in each unit geo_N::WidgetN deriving from it, its
    virtual overrides defined out of line, its own protected members
    (the templates above and two std::function members set from lambdas,
    one of them capturing this);
  * FUNCTIONS functions per unit taking references (const and not),
    each with a lambda capturing by reference;
  * one function per unit outside any namespace (widget_entry_N), which
    main calls.

Built with g++ -m32 -g -gdwarf-2 -O0 -no-pie; the units are written and
compiled in parallel, an object of the same source built for a program of
another size is reused, and a program already built is kept.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cxxscale"))
import cxx_gen  # noqa: E402

FUNCTIONS = 12
FLAGS = ["-m32", "-g", "-gdwarf-2", "-O0", "-no-pie"]

HEADER = r"""#ifndef SHAPES_H
#define SHAPES_H
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace shapes {

template <int N> class Ring {
public:
  Ring() : head_(0) { for (int i = 0; i < N; ++i) slots_[i] = 0; }
  void push(const int &v) { slots_[head_] = v; head_ = (head_ + 1) % N; }
  int total() const { int s = 0; for (int i = 0; i < N; ++i) s += slots_[i]; return s; }
  int capacity() const { return N; }
private:
  int slots_[N];
  int head_;
};

template <typename T, unsigned N> struct Grid {
  T cells[N][N];
  T &at(unsigned r, unsigned c) { return cells[r % N][c % N]; }
  const T &at(unsigned r, unsigned c) const { return cells[r % N][c % N]; }
};

template <typename T> class Registry {
public:
  void add(const std::string &key, const T &value) { items_[key] = value; }
  const T *find(const std::string &key) const
  {
    typename std::map<std::string, T>::const_iterator it = items_.find(key);
    return it == items_.end() ? 0 : &it->second;
  }
  std::size_t size() const { return items_.size(); }
private:
  std::map<std::string, T> items_;
};

class Shape {
public:
  explicit Shape(const std::string &name);
  virtual ~Shape();
  virtual double area() const = 0;
  virtual int corners(int &count) const;
  virtual void describe(std::string &out) const;
  const std::string &name() const { return name_; }
protected:
  std::string name_;
  int serial_;
  std::vector<double> sizes_;
  Ring<8> recent_;
  std::function<double(double)> scale_;
};

} // namespace shapes
#endif
"""

BASE = r"""#include "shapes.h"

namespace shapes {

Shape::Shape(const std::string &name) : name_(name), serial_(static_cast<int>(name.size()))
{
  scale_ = [](double x) { return x * 0.5; };
}

Shape::~Shape() {}

int Shape::corners(int &count) const
{
  count += recent_.capacity();
  return count;
}

void Shape::describe(std::string &out) const
{
  out += name_;
}

} // namespace shapes
"""


def unit_source(n):
    helpers = []
    for k in range(FUNCTIONS):
        helpers.append("""
int measure_%(n)d_%(k)d(const std::vector<int> &v, int &out, const std::string &tag)
{
  auto weigh = [&out](const int &x) { return x * %(k1)d + out; };
  int s = 0;
  for (const int &x : v)
    s += weigh(x);
  out = s + static_cast<int>(tag.size());
  return s;
}
""" % {"n": n, "k": k, "k1": k + 1})
    calls = "".join("  seed += geo_%d::measure_%d_%d(v, out, text);\n" % (n, n, k)
                    for k in range(FUNCTIONS))
    return """#include "shapes.h"

namespace geo_%(n)d {

class Widget%(n)d : public shapes::Shape {
public:
  Widget%(n)d();
  ~Widget%(n)d() override;
  double area() const override;
  int corners(int &count) const override;
  void describe(std::string &out) const override;
  void visit(const std::function<void(const double &)> &fn) const;
  int feed(std::vector<int> &values, const int &bias);
protected:
  shapes::Ring<%(ring)d> ring_;
  shapes::Ring<8> window_;
  shapes::Grid<int, %(grid)du> grid_;
  shapes::Registry<int> counts_;
  shapes::Registry<std::string> labels_;
  std::function<int(const Widget%(n)d &)> rank_;
  std::function<void(int &)> bump_;
};

Widget%(n)d::Widget%(n)d()
  : shapes::Shape("widget%(n)d"),
    rank_([](const Widget%(n)d &w) { return static_cast<int>(w.sizes_.size()) + %(n)d; }),
    bump_([this](int &v) { v += serial_ + ring_.total(); })
{
  sizes_.push_back(%(n)d.5);
  labels_.add(name_, "unit %(n)d");
}

Widget%(n)d::~Widget%(n)d() {}

double Widget%(n)d::area() const
{
  double a = 0;
  for (const double &s : sizes_)
    a += s * s;
  return scale_ ? scale_(a) : a;
}

int Widget%(n)d::corners(int &count) const
{
  count += ring_.capacity() + window_.total();
  return count + serial_;
}

void Widget%(n)d::describe(std::string &out) const
{
  out += name_;
  out += ':';
  out += std::to_string(rank_(*this));
}

void Widget%(n)d::visit(const std::function<void(const double &)> &fn) const
{
  for (const double &s : sizes_)
    fn(s);
}

int Widget%(n)d::feed(std::vector<int> &values, const int &bias)
{
  int acc = 0;
  for (int &v : values) {
    bump_(v);
    ring_.push(v);
    window_.push(v);
    grid_.at(v, acc) = v + bias;
    acc += v;
    counts_.add(name_, acc);
  }
  return acc + static_cast<int>(counts_.size());
}
%(helpers)s
} // namespace geo_%(n)d

int widget_entry_%(n)d(int &seed)
{
  geo_%(n)d::Widget%(n)d w;
  std::vector<int> v{seed, 2, 3};
  int out = 0;
  std::string text;
  w.describe(text);
  double total = 0;
  w.visit([&total](const double &d) { total += d; });
  int c = 0;
  seed += w.feed(v, seed) + w.corners(c) + static_cast<int>(w.area() + total);
%(calls)s  return seed;
}
""" % {"n": n, "ring": n + 3, "grid": n % 7 + 2, "helpers": "".join(helpers), "calls": calls}


def main_source(units):
    decls = "".join("int widget_entry_%d(int &);\n" % n for n in range(units))
    calls = "".join("    acc += widget_entry_%d(acc);\n" % n for n in range(units))
    return decls + "int main(int argc, char **)\n{\n  int acc = argc;\n  if (argc > 100) {\n" + \
        calls + "  }\n  return acc & 1;\n}\n"


def generate(work, units, jobs=8):
    """The path of the UNITS-unit program under WORK, built if missing."""
    folder = os.path.join(work, "shapes%d" % units)
    prog = os.path.join(folder, "shapesprog")
    if os.path.exists(prog):
        return prog
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "shapes.h"), "w") as f:
        f.write(HEADER)
    sources = [("u%d.cc" % n, unit_source(n)) for n in range(units)]
    sources.append(("shape.cc", BASE))
    sources.append(("main.cc", main_source(units)))
    return cxx_gen.link_program(folder, prog, sources, jobs, flags=FLAGS,
                                prefix=("nice", "-n", "10"))


if __name__ == "__main__":
    import sys
    print(generate(sys.argv[1], int(sys.argv[2])))
