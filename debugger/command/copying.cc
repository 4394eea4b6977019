// The licence commands.  The project has published no licence of its own
// yet, so the terms reserve every right to the project and the disclaimer
// gives no warranty at all.

#include "debugger/command/copying.h"

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/utils.h"

static const char *const copying_text[] = {
    "                         KIV DISTRIBUTION TERMS",
    "",
    "KIV is part of the Quillhaven host tools.",
    "Copyright 2026 the Quillhaven project.  All rights reserved.",
    "",
    "No public licence has been published for this program.  Until one is,",
    "you may run, copy and change KIV only for work inside the Quillhaven",
    "environment, and you may pass copies on only as the Quillhaven project",
    "permits.  Every copy must keep this notice and the disclaimer of",
    "warranty shown by \"show warranty\".",
    "",
    "KIV COMES WITH NO WARRANTY; see \"show warranty\" for the details.",
    nullptr,
};

static const char *const warranty_text[] = {
    "                              NO WARRANTY",
    "",
    "KIV is provided as it is, without any warranty, whether expressed or",
    "implied.  In particular nothing is promised about its fitness for any",
    "purpose, its correctness or its freedom from faults.  You bear the whole",
    "risk of using it; should it prove faulty, the cost of any repair or",
    "correction is yours.",
    "",
    "The Quillhaven project and anyone who passes KIV on are not liable for",
    "any damage or loss that comes from using KIV or from being unable to use",
    "it, including lost or corrupted data, even when told that such damage",
    "might happen.",
    nullptr,
};

// Prints TEXT; an interrupt stops the listing at once.
static void print_text(const char *const *text)
{
  immediate_quit++;
  for (const char *const *line = text; *line != nullptr; ++line)
    printf_filtered("%s\n", *line);
  immediate_quit--;
}

static void show_copying_command(char *, int)
{
  print_text(copying_text);
}

static void show_warranty_command(char *, int)
{
  print_text(warranty_text);
}

void _initialize_copying(void)
{
  static const char copying_doc[] = "Conditions for redistributing copies of KIV.";
  static const char warranty_doc[] = "Various kinds of warranty you do not have.";
  add_cmd("copying", no_class, show_copying_command, copying_doc, &showlist);
  add_cmd("warranty", no_class, show_warranty_command, warranty_doc, &showlist);
  add_info("copying", show_copying_command, copying_doc);
  add_info("warranty", show_warranty_command, warranty_doc);
}
