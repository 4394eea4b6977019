// The MI input parser and argument splitter.

#include "debugger/front/mi/mi-parse.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-main.h"
#include "debugger/front/mi/mi-out.h"
#include "debugger/symbols/types/typeprint.h"
#include "utility/argv.h"
#include "utility/xstrdup.h"

static const char *skip_spaces(const char *p)
{
  while (isspace((unsigned char)*p))
    p++;
  return p;
}

// Decodes the quoted word that starts after the opening quote at *PP into
// WORD and leaves *PP after the closing quote; false when the word is
// malformed: an escape that yields nothing (a backslash at the end or
// before a newline, an escape of the value zero, one the character set
// refuses), no closing quote, or a closing quote glued to what follows.
static bool decode_quoted_word(const char **pp, std::string &word)
{
  const char *p = *pp;
  while (*p != '"') {
    if (*p == '\0')
      return false;
    if (*p == '\\') {
      p++;
      int c = 0;
      // The escape decoder reports characters the target's character set
      // lacks as errors; here they only make the line malformed.
      if (!catch_error_quietly([&] { c = parse_escape(&p); }) || c <= 0)
        return false;
      word += (char)c;
    } else
      word += *p++;
  }
  p++;
  if (*p != '\0' && !isspace((unsigned char)*p))
    return false;
  *pp = p;
  return true;
}

void mi_split_args(const char *args, mi_parse_record *parse)
{
  std::vector<std::string> words;
  const char *p = args;
  while (true) {
    p = skip_spaces(p);
    if (*p == '\0')
      break;
    std::string word;
    if (*p == '"') {
      p++;
      if (!decode_quoted_word(&p, word))
        return;
    } else {
      const char *start = p;
      while (*p != '\0' && !isspace((unsigned char)*p))
        p++;
      word.assign(start, (size_t)(p - start));
    }
    words.push_back(std::move(word));
  }
  char **argv = (char **)xmalloc((words.size() + 1) * sizeof(char *));
  for (size_t i = 0; i < words.size(); i++)
    argv[i] = savestring(words[i].data(), words[i].size());
  argv[words.size()] = nullptr;
  parse->argv = argv;
  parse->argc = (int)words.size();
}

void mi_parse_free(mi_parse_record *parse)
{
  if (parse == nullptr)
    return;
  xfree(parse->command);
  xfree(parse->token);
  xfree(parse->args);
  freeargv(parse->argv);
  xfree(parse);
}

// Writes TOKEN^error,msg="TEXT" on raw_stdout, the text escaped: the
// command names and arguments quoted here come from the front end and may
// hold quotes and backslashes of their own.
static void write_parse_error(const char *token, const std::string &text)
{
  std::string record = token;
  record += "^error,msg=\"";
  mi_escape_append(record, text.data(), (long)text.size(), '"');
  record += "\"\n";
  ui_file_write(raw_stdout, record.data(), (long)record.size());
}

mi_parse_record *mi_parse(const char *line)
{
  mi_parse_record *parse = (mi_parse_record *)xcalloc(1, sizeof(mi_parse_record));
  const char *chp = skip_spaces(line);

  const char *token_start = chp;
  while (isdigit((unsigned char)*chp))
    chp++;
  parse->token = savestring(token_start, (size_t)(chp - token_start));

  if (*chp != '-') {
    chp = skip_spaces(chp);
    parse->command = xstrdup(chp);
    parse->op = CLI_COMMAND;
    return parse;
  }

  chp++;
  const char *name_start = chp;
  while (*chp != '\0' && !isspace((unsigned char)*chp))
    chp++;
  parse->command = savestring(name_start, (size_t)(chp - name_start));
  parse->cmd = mi_lookup(parse->command);
  if (parse->cmd == nullptr) {
    write_parse_error(parse->token, std::string("Undefined MI command: ") + parse->command);
    mi_parse_free(parse);
    return nullptr;
  }

  chp = skip_spaces(chp);
  if (parse->cmd->argv_func() != nullptr) {
    mi_split_args(chp, parse);
    if (parse->argv == nullptr) {
      write_parse_error(parse->token,
                        std::string("Problem parsing arguments: ") + parse->command + " " + chp);
      mi_parse_free(parse);
      return nullptr;
    }
  }
  if (parse->cmd->args_func() != nullptr || parse->cmd->cli.cmd[0] != '\0')
    parse->args = xstrdup(chp);
  parse->op = MI_COMMAND;
  return parse;
}
