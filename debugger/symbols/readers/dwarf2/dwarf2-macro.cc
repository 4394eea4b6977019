// DWARF 2 macro information.

#include "debugger/symbols/readers/dwarf2/dwarf2-macro.h"

#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"
#include "debugger/symbols/macro/macrotab.h"
#include "debugger/symbols/objfiles.h"
#include "utility/byte-reader.h"

namespace {

// The type byte that opens each entry. The closing 0 has no name here; dwarf2_read_macros tests
// for it as a literal.
enum {
  DW_MACINFO_define = 1,
  DW_MACINFO_undef = 2,
  DW_MACINFO_start_file = 3,
  DW_MACINFO_end_file = 4,
  DW_MACINFO_vendor_ext = 255,
};

void runs_off_end_complaint(void)
{
  complaint(&symfile_complaints, "macro info runs off end of `.debug_macinfo' section");
}

// Only reports. Each caller decides whether the macro is still defined, so this complaint doesn't
// mean that BODY was dropped.
void malformed_complaint(const char *body)
{
  complaint(&symfile_complaints, "macro debug info contains a malformed macro definition:\n`%s'",
            body);
}

void spaces_complaint(const char *body)
{
  complaint(&symfile_complaints, "macro definition contains spaces in formal argument list:\n`%s'",
            body);
}

// The full name of file FILE of LH.
std::string macro_file_name(dwarf2_line_header *lh, unsigned int file, const char *comp_dir)
{
  // File numbers count from 1. A bad one still yields a name, so the caller gets a node for it in
  // the inclusion tree and the matching end_file entry has something to close.
  if (file == 0 || file > lh->num_file_names) {
    complaint(&symfile_complaints, "bad file number %u in macro information", file);
    return "<bad macro file number " + std::to_string(file) + ">";
  }
  const dwarf2_line_file &fe = lh->file_names[file - 1];
  if (fe.name[0] == '/')
    return fe.name;
  const char *dir = nullptr;
  // With directories "/a" and "/b", index 2 and name "x.h" give "/b/x.h". An index past the table,
  // or a null COMP_DIR for index 0, leaves DIR null and the name is used as it stands.
  if (fe.dir_index == 0)
    dir = comp_dir;
  else if (fe.dir_index <= lh->num_include_dirs)
    dir = lh->include_dirs[fe.dir_index - 1];
  return dir ? std::string(dir) + "/" + fe.name : std::string(fe.name);
}

macro_source *macro_start_file(unsigned int file, int line, macro_source *current,
                               const char *comp_dir, dwarf2_line_header *lh, dwarf2_macro_unit *cu)
{
  std::string name = macro_file_name(lh, file, comp_dir);
  // Made on first use, so a unit without a start_file entry leaves the pointer as it was.
  if (!*cu->pending_macros)
    *cu->pending_macros = cu->objf
                              ? new_macro_table(cu->objf->objfile_obstack, cu->objf->macro_cache)
                              : new_macro_table(nullptr, nullptr);
  // With no file open, this one becomes the root of the inclusion tree; otherwise LINE is where
  // CURRENT includes it.
  if (!current)
    return macro_set_main(*cu->pending_macros, name.c_str());
  return macro_include(current, line, name.c_str());
}

} // namespace

void dwarf2_parse_macro_definition(macro_source *file, int line, const char *body)
{
  const char *p = body;
  while (*p && *p != ' ' && *p != '(')
    p++;
  std::string name(body, p - body);

  // "N 10" defines N as "10". A bare "N" draws a complaint but is still defined, with an empty
  // replacement.
  if (*p == ' ' || *p == '\0') {
    const char *replacement = *p == ' ' ? p + 1 : p;
    if (*p == '\0')
      malformed_complaint(body);
    macro_define_object(file, line, name.c_str(), replacement);
    return;
  }

  // A function-like macro: its parameters up to the ')'.
  std::vector<std::string> params;
  // The name scan stopped at neither a space nor the end, so P is at the '('.
  p++;
  auto skip_spaces = [&] {
    if (*p == ' ') {
      spaces_complaint(body);
      while (*p == ' ')
        p++;
    }
  };
  skip_spaces();
  while (*p && *p != ')') {
    const char *arg_start = p;
    while (*p && *p != ',' && *p != ')' && *p != ' ')
      p++;
    // "F(,a) x" complains about the empty first parameter and keeps "a". "F() x" never enters the
    // loop and gets no parameters.
    if (p == arg_start || *p == '\0')
      malformed_complaint(body);
    else
      params.emplace_back(arg_start, p - arg_start);
    skip_spaces();
    if (*p == ',') {
      p++;
      skip_spaces();
    } else if (p == arg_start)
      break; // neither an argument nor a comma: give up on the list
  }

  // Collected only once PARAMS has stopped growing, because a reallocation would move the strings
  // and leave these pointers dangling.
  std::vector<const char *> argv;
  for (const std::string &s : params)
    argv.push_back(s.c_str());
  // "F(a) a+1" passes "a+1", two characters past the ')'. "F(a)" alone is defined as empty after a
  // complaint, while "F(a)x" or a list without its ')' defines nothing.
  if (*p == ')' && p[1] == ' ')
    macro_define_function(file, line, name.c_str(), static_cast<int>(argv.size()), argv.data(),
                          p + 2);
  else if (*p == ')' && p[1] == '\0') {
    malformed_complaint(body);
    macro_define_function(file, line, name.c_str(), static_cast<int>(argv.size()), argv.data(), "");
  } else
    malformed_complaint(body);
}

void dwarf2_read_macros(dwarf2_line_header *lh, unsigned int offset, const char *comp_dir,
                        dwarf2_macro_unit *cu)
{
  if (!cu->macinfo_buffer) {
    complaint(&symfile_complaints, "missing .debug_macinfo section");
    return;
  }
  // No byte order is given: the entries hold only single bytes, LEB128 numbers and strings.
  byte_reader r(cu->macinfo_buffer, cu->macinfo_size);
  if (!r.seek(offset)) {
    runs_off_end_complaint();
    return;
  }

  // The innermost open file. Its includer links serve as the stack of open files, so none is kept
  // here.
  macro_source *current_file = nullptr;
  while (true) {
    if (r.at_end()) {
      runs_off_end_complaint();
      return;
    }
    unsigned type = r.u8();
    switch (type) {
    case 0: return;
    case DW_MACINFO_define:
    case DW_MACINFO_undef: {
      int line = static_cast<int>(r.uleb128());
      const char *body = r.cstr();
      // One check covers both reads, and must come before BODY is used.
      if (!r.ok()) {
        runs_off_end_complaint();
        return;
      }
      if (!current_file)
        complaint(&symfile_complaints, "debug info gives macro %s outside of any file: %s",
                  type == DW_MACINFO_define ? "definition" : "undefinition", body);
      else if (type == DW_MACINFO_define)
        dwarf2_parse_macro_definition(current_file, line, body);
      else
        macro_undef(current_file, line, body);
      break;
    }
    case DW_MACINFO_start_file: {
      int line = static_cast<int>(r.uleb128());
      ULONGEST file = r.uleb128();
      if (!r.ok()) {
        runs_off_end_complaint();
        return;
      }
      // Clamped because a plain cast would turn 0x100000001 into 1 and silently pick the wrong
      // file.
      current_file =
          macro_start_file(file > 0xffffffffu ? 0xffffffffu : static_cast<unsigned int>(file), line,
                           current_file, comp_dir, lh, cu);
      break;
    }
    case DW_MACINFO_end_file:
      if (!current_file) {
        complaint(&symfile_complaints, "macro debug info has an unmatched `close_file' directive");
        break;
      }
      // Back to the including file; the main file has none, which ends the read. The byte after it
      // is only peeked at, to check for the terminator.
      current_file = current_file->includer;
      if (!current_file) {
        // The main file is closed: only the 0 entry may follow.
        if (r.at_end())
          runs_off_end_complaint();
        else if (*r.position() != 0)
          complaint(&symfile_complaints,
                    "no terminating 0-type entry for macros in `.debug_macinfo' section");
        return;
      }
      break;
    case DW_MACINFO_vendor_ext:
      r.uleb128();
      r.cstr();
      if (!r.ok()) {
        runs_off_end_complaint();
        return;
      }
      break;
    default: break;
    }
  }
}
