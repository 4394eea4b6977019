// Devkit dependency tool.
#include "devkits/qh_devkits.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iostream>

const char *const devkits_directory = "/quillhaven/devkits/";

std::set<std::string> parse_depends(std::istream &in)
{
  std::set<std::string> names;
  std::string word;
  char c;
  while (in.get(c)) {
    if (isspace((unsigned char)c) || c == ':') {
      if (!word.empty())
        names.insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty())
    names.insert(word);
  return names;
}

devkit_db read_devkits(const std::string &dir)
{
  devkit_db db;
  DIR *d = opendir(dir.c_str());
  if (!d)
    return db;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.')
      continue;
    std::ifstream in(dir + name + "/depends", std::ios::binary);
    db.depends[name] = in ? parse_depends(in) : std::set<std::string>();
    db.devkits.push_back(name);
  }
  closedir(d);
  reorder_devkits(db);
  return db;
}

void reorder_devkits(devkit_db &db)
{
  std::set<std::string> handled;
  for (const std::string &name : db.devkits)
    db.known.insert(name);
  auto it = db.devkits.begin();
  while (it != db.devkits.end()) {
    const std::string name = *it;
    if (!handled.insert(name).second) {
      ++it;
      continue;
    }
    // Only dependencies that are devkits can be waited for; a devkit
    // naming itself or a missing one is placed by the ones that exist.
    std::set<std::string> wanted;
    for (const std::string &dep : db.depends[name])
      if (dep != name && db.known.count(dep))
        wanted.insert(dep);
    if (wanted.empty()) {
      ++it;
      continue;
    }
    size_t met = 0;
    bool self_seen = false;
    auto scan = db.devkits.begin();
    for (; met < wanted.size(); ++scan) {
      if (*scan == name)
        self_seen = true;
      else if (wanted.count(*scan))
        met++;
    }
    if (!self_seen) {
      ++it;
      continue;
    }
    // SCAN now stands right after the last dependency.
    auto next = std::next(it);
    db.devkits.splice(scan, db.devkits, it);
    it = next;
  }
}

static void print_usage(const std::string &prog, std::ostream &err)
{
  err << "Usage: " << prog << " deps   [devkit names]\n"
      << "       " << prog << " expand <devkit names>\n";
}

static void print_deps(const devkit_db &db, const std::set<std::string> &selected,
                       std::ostream &out)
{
  for (const std::string &name : db.devkits) {
    if (!selected.empty() && !selected.count(name))
      continue;
    out << name << ":";
    auto d = db.depends.find(name);
    if (d != db.depends.end())
      for (const std::string &dep : d->second)
        out << " " << dep;
    out << "\n";
  }
}

static void print_expansion(const devkit_db &db, const std::set<std::string> &selected,
                            std::ostream &out)
{
  std::set<std::string> expansion = selected;
  bool added = true;
  while (added) {
    added = false;
    // Members added during the walk are visited in the same walk when they
    // sort after the current one; the outer loop catches the rest.
    for (const std::string &member : expansion) {
      auto d = db.depends.find(member);
      if (d == db.depends.end())
        continue;
      for (const std::string &dep : d->second)
        if (expansion.insert(dep).second)
          added = true;
    }
  }
  for (const std::string &name : db.devkits)
    if (expansion.count(name))
      out << name << "\n";
}

int run_devkits_command(const devkit_db &db, const std::vector<std::string> &args,
                        std::ostream &out, std::ostream &err)
{
  if (args.size() < 2) {
    print_usage(args.empty() ? std::string("qh_devkits") : args[0], err);
    return 1;
  }
  const std::string &mode = args[1];
  std::set<std::string> selected;
  std::vector<std::string> unknown;
  for (size_t i = 2; i < args.size(); i++) {
    if (!db.known.count(args[i]))
      unknown.push_back(args[i]);
    else if (args[i] != "none")
      selected.insert(args[i]);
  }
  if (!unknown.empty()) {
    err << "No such devkit(s):";
    for (const std::string &name : unknown)
      err << " " << name;
    err << "\n";
    return 1;
  }
  if (mode == "deps") {
    print_deps(db, selected, out);
    return 0;
  }
  if (mode == "expand") {
    print_expansion(db, selected, out);
    return 0;
  }
  err << "qh_devkits: unknown output mode: " << mode << "\n";
  return 1;
}

char *trim_blanks(char *text)
{
  size_t len = strlen(text);
  while (len > 0 && isspace((unsigned char)text[len - 1]))
    text[--len] = '\0';
  while (isspace((unsigned char)*text))
    text++;
  return text;
}

char *strip_double_quotes(char *text)
{
  size_t len = strlen(text);
  if (len > 0 && text[len - 1] == '"')
    text[--len] = '\0';
  if (*text == '"')
    text++;
  return text;
}

std::vector<std::string> split_at_colons(const std::string &text)
{
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    pieces.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos)
      return pieces;
    start = colon + 1;
  }
}

char **build_argument_vector(const char *first, const std::vector<std::string> &list)
{
  char **argv = new char *[list.size() + 2];
  argv[0] = const_cast<char *>(first);
  for (size_t i = 0; i < list.size(); i++)
    argv[i + 1] = const_cast<char *>(list[i].c_str());
  argv[list.size() + 1] = nullptr;
  return argv;
}

int read_environment_config(std::map<std::string, std::string> &config)
{
  const char *env = getenv("QHVN_QUILLHAVEN_CONFIG");
  std::string name = env ? env : "/targets/links/quillhaven.config";
  std::ifstream in(name);
  if (!in)
    return 0;
  char line[4096];
  for (;;) {
    in.getline(line, sizeof line);
    if (in.eof())
      break; // a last line without a newline is not used
    if (in.fail())
      throw qh::error("unable to read ", name);
    if (char *hash = strchr(line, '#'))
      *hash = '\0';
    char *eq = strchr(line, '=');
    if (!eq)
      continue;
    *eq = '\0';
    std::string key = trim_blanks(line);
    config[key] = strip_double_quotes(trim_blanks(eq + 1));
  }
  return 1;
}
