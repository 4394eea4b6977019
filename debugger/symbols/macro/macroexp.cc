// Macro expansion.

#include "debugger/symbols/macro/macroexp.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/macro/macrotab.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "utility/safe-ctype.h"

namespace {

#define MACROEXP_ASSERT(expr, text)                                                                \
  ((void)((expr)                                                                                   \
              ? 0                                                                                  \
              : (internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", __func__, text), \
                 0)))

// A text under construction (owned, growing) or a window on someone
// else's text (shared), with where its last token starts.
struct macro_buffer {
  char *text;
  int len;
  int size;   // 0 for a window
  int shared; // the text belongs to someone else
  // Where the last token starts, or -1 when unknown.
  int last_token;
  int is_identifier;
};

void init_buffer(macro_buffer *b, int n)
{
  b->size = n;
  b->text = n > 0 ? static_cast<char *>(xmalloc(n)) : nullptr;
  b->len = 0;
  b->shared = 0;
  b->last_token = -1;
  b->is_identifier = 0;
}

void init_shared_buffer(macro_buffer *b, const char *addr, int len)
{
  b->text = const_cast<char *>(addr);
  b->len = len;
  b->size = 0;
  b->shared = 1;
  b->last_token = -1;
  b->is_identifier = 0;
}

void free_buffer(macro_buffer *b)
{
  MACROEXP_ASSERT(!b->shared, "! b->shared");
  xfree(b->text);
  b->text = nullptr;
}

// Frees an owned buffer when the scope ends, whether by return or error.
struct buffer_guard {
  macro_buffer *b;
  ~buffer_guard()
  {
    if (b)
      free_buffer(b);
  }
};

// The expansion of nested macros can grow without bound (each level may
// double it); an expansion that no longer fits in memory, or in a buffer's
// int length, is an error of the command instead of a wrapped length or
// the end of the session.
[[noreturn]] void expansion_too_large(long long size)
{
  error("Cannot allocate memory for a macro expansion of %lld bytes.", size);
}

// Room for N bytes and a terminating zero past them, so that the escape
// parser never reads past an owned text.
void resize_buffer(macro_buffer *b, int n)
{
  MACROEXP_ASSERT(!b->shared, "! b->shared");
  long long size = b->size == 0 ? static_cast<long long>(n) + 1 : b->size;
  while (size <= n)
    size *= 2;
  if (size > INT_MAX)
    size = INT_MAX;
  // On failure the old text stays, and is freed by whoever owns the buffer.
  void *text = realloc(b->text, static_cast<size_t>(size));
  if (text == nullptr)
    expansion_too_large(size);
  b->text = static_cast<char *>(text);
  b->size = static_cast<int>(size);
}

void appendmem(macro_buffer *b, const char *addr, int len)
{
  long long new_len = static_cast<long long>(b->len) + len;
  if (new_len >= INT_MAX)
    expansion_too_large(new_len + 1);
  if (new_len >= b->size)
    resize_buffer(b, static_cast<int>(new_len));
  memcpy(b->text + b->len, addr, len);
  b->len = static_cast<int>(new_len);
  b->text[b->len] = '\0';
}

void appendc(macro_buffer *b, int c)
{
  char ch = static_cast<char>(c);
  appendmem(b, &ch, 1);
}

// TOK becomes the window [START, END).
void set_token(macro_buffer *tok, const char *start, const char *end)
{
  init_shared_buffer(tok, start, static_cast<int>(end - start));
  tok->last_token = 0;
}

bool is_space(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f';
}

// A comment at P: "/*" to "*/" or "//" to the end of the line.
bool get_comment(macro_buffer *tok, const char *p, const char *end)
{
  if (p + 2 > end || p[0] != '/')
    return false;
  if (p[1] == '*') {
    const char *q = p + 2;
    for (; q + 2 <= end; q++)
      if (q[0] == '*' && q[1] == '/') {
        set_token(tok, p, q + 2);
        return true;
      }
    error("Unterminated comment in macro expansion.");
  }
  if (p[1] == '/') {
    const char *q = p + 2;
    while (q < end && *q != '\n')
      q++;
    set_token(tok, p, q);
    return true;
  }
  return false;
}

bool get_identifier(macro_buffer *tok, const char *p, const char *end)
{
  if (p < end && (ISALPHA(static_cast<unsigned char>(*p)) || *p == '_')) {
    const char *q = p + 1;
    while (q < end && (ISALNUM(static_cast<unsigned char>(*q)) || *q == '_'))
      q++;
    set_token(tok, p, q);
    tok->is_identifier = 1;
    return true;
  }
  return false;
}

bool get_pp_number(macro_buffer *tok, const char *p, const char *end)
{
  if (p < end && (ISDIGIT(static_cast<unsigned char>(*p)) || *p == '.')) {
    const char *q = p;
    while (q < end) {
      if (strchr("eEpP", *q) && q + 1 < end && (q[1] == '+' || q[1] == '-'))
        q += 2;
      else if (ISALNUM(static_cast<unsigned char>(*q)) || *q == '_' || *q == '.')
        q++;
      else
        break;
    }
    set_token(tok, p, q);
    return true;
  }
  return false;
}

// Moves *P past one character of a literal, escapes included.
void skip_literal_char(const char **p)
{
  if (**p == '\\') {
    ++*p;
    parse_escape(p);
  } else
    ++*p;
}

bool get_character_constant(macro_buffer *tok, const char *p, const char *end)
{
  const char *start = p;
  if (p < end && *p == '\'')
    p++;
  else if (p + 1 < end && p[0] == 'L' && p[1] == '\'')
    p += 2;
  else
    return false;
  const char *body = p;
  while (true) {
    if (p >= end)
      error("Unmatched single quote.");
    if (*p == '\'') {
      if (p == body)
        error("A character constant must contain at least one character.");
      break;
    }
    skip_literal_char(&p);
  }
  set_token(tok, start, p + 1);
  return true;
}

bool get_string_literal(macro_buffer *tok, const char *p, const char *end)
{
  const char *start = p;
  if (p < end && *p == '"')
    p++;
  else if (p + 1 < end && p[0] == 'L' && p[1] == '"')
    p += 2;
  else
    return false;
  while (true) {
    if (p >= end)
      error("Unterminated string in expression.");
    if (*p == '"')
      break;
    if (*p == '\n')
      error("Newline characters may not appear in string constants.");
    skip_literal_char(&p);
  }
  set_token(tok, start, p + 1);
  return true;
}

const char *const punctuators[] = {
    "[",  "]",  "(",  ")", "{",  "}",   ".",  "->", "++", "--", "&",  "*",   "+",   "-",
    "~",  "!",  "/",  "%", "<<", ">>",  "<",  ">",  "<=", ">=", "==", "!=",  "^",   "|",
    "&&", "||", "?",  ":", ";",  "...", "=",  "*=", "/=", "%=", "+=", "-=",  "<<=", ">>=",
    "&=", "^=", "|=", ",", "#",  "##",  "<:", ":>", "<%", "%>", "%:", "%:%:"};

bool get_punctuator(macro_buffer *tok, const char *p, const char *end)
{
  size_t best = 0;
  for (const char *punct : punctuators) {
    size_t n = strlen(punct);
    if (n > best && static_cast<size_t>(end - p) >= n && memcmp(p, punct, n) == 0)
      best = n;
  }
  if (!best)
    return false;
  set_token(tok, p, p + best);
  return true;
}

// The next token of the window SRC, which moves past it; false at the end.
bool get_token(macro_buffer *tok, macro_buffer *src)
{
  const char *p = src->text;
  const char *end = p + src->len;
  MACROEXP_ASSERT(src->shared, "src->shared");

  while (p < end) {
    if (is_space(*p))
      p++;
    else if (get_comment(tok, p, end))
      p += tok->len;
    else if (get_pp_number(tok, p, end) || get_character_constant(tok, p, end) ||
             get_string_literal(tok, p, end) || get_identifier(tok, p, end) ||
             get_punctuator(tok, p, end)) {
      src->text = const_cast<char *>(p + tok->len);
      src->len = static_cast<int>(end - src->text);
      return true;
    } else {
      set_token(tok, p, p + 1);
      src->text = const_cast<char *>(p + 1);
      src->len = static_cast<int>(end - src->text);
      return true;
    }
  }
  return false;
}

bool token_is(const macro_buffer *tok, const char *text)
{
  size_t n = strlen(text);
  return static_cast<size_t>(tok->len) == n && memcmp(tok->text, text, n) == 0;
}

// Appends the token SRC to DEST so that it stays a token of its own: when
// it would merge with DEST's last token, a blank goes between them.
void append_tokens_without_splicing(macro_buffer *dest, macro_buffer *src)
{
  int original_dest_len = dest->len;
  MACROEXP_ASSERT(src->last_token != -1, "src->last_token != -1");
  MACROEXP_ASSERT(dest->last_token != -1, "dest->last_token != -1");

  appendmem(dest, src->text, src->len);
  // Only white space before it: nothing to merge with.
  if (dest->last_token == original_dest_len) {
    dest->last_token = original_dest_len + src->last_token;
    return;
  }

  for (int blank = 0; blank <= 1; blank++) {
    macro_buffer dest_tail, new_token;
    init_shared_buffer(&dest_tail, dest->text + dest->last_token, dest->len - dest->last_token);
    if (!get_token(&new_token, &dest_tail) ||
        new_token.text + new_token.len == dest->text + original_dest_len) {
      dest->last_token = original_dest_len + blank + src->last_token;
      return;
    }
    if (blank)
      break;
    // They merged: undo, and put a blank between them.
    dest->len = original_dest_len;
    appendc(dest, ' ');
    appendmem(dest, src->text, src->len);
  }
  internal_error(__FILE__, __LINE__, "unable to avoid splicing tokens during macro expansion");
}

// The names whose replacements are being rescanned.
struct macro_name_list {
  const char *name;
  macro_name_list *next;
};

bool currently_rescanning(macro_name_list *list, const char *name)
{
  for (; list; list = list->next)
    if (strcmp(name, list->name) == 0)
      return true;
  return false;
}

void scan(macro_buffer *dest, macro_buffer *src, macro_name_list *no_loop,
          macro_lookup_ftype *lookup_func, void *lookup_baton);

// Gathers the arguments of an invocation of NAME from SRC, whose next
// token must be "("; false (SRC untouched) when it is not.
bool gather_arguments(const char *name, macro_buffer *src, std::vector<macro_buffer> &args)
{
  macro_buffer saved = *src;
  macro_buffer tok;
  if (!get_token(&tok, src) || !token_is(&tok, "(")) {
    *src = saved;
    return false;
  }

  args.clear();
  args.reserve(1);
  while (true) {
    macro_buffer arg;
    init_shared_buffer(&arg, src->text, 0);
    bool started = false;
    int depth = 0;
    while (true) {
      if (!get_token(&tok, src))
        error("Malformed argument list for macro `%s'.", name);
      if (depth == 0 && (token_is(&tok, ")") || token_is(&tok, ","))) {
        if (!started)
          arg.text = tok.text;
        args.push_back(arg);
        if (token_is(&tok, ")"))
          return true;
        break;
      }
      if (token_is(&tok, "("))
        depth++;
      else if (token_is(&tok, ")"))
        depth--;
      if (!started) {
        arg.text = tok.text;
        started = true;
      }
      arg.len = static_cast<int>(tok.text + tok.len - arg.text);
    }
  }
}

// The replacement of DEF with the arguments substituted, each fully
// expanded first, into the empty buffer DEST.
void substitute_args(macro_buffer *dest, const definition_body *def,
                     const std::vector<macro_buffer> &args, macro_name_list *no_loop,
                     macro_lookup_ftype *lookup_func, void *lookup_baton)
{
  macro_buffer replacement_list;
  init_shared_buffer(&replacement_list, def->replacement,
                     static_cast<int>(strlen(def->replacement)));
  MACROEXP_ASSERT(dest->len == 0, "dest->len == 0");
  dest->last_token = 0;

  while (true) {
    const char *original_rl_start = replacement_list.text;
    macro_buffer tok;
    if (!get_token(&tok, &replacement_list))
      break;
    if (tok.text > original_rl_start) {
      appendmem(dest, original_rl_start, static_cast<int>(tok.text - original_rl_start));
      dest->last_token = dest->len;
    }
    if (token_is(&tok, "#"))
      error("Stringification is not implemented yet.");
    if (token_is(&tok, "##"))
      error("Token splicing is not implemented yet.");
    if (tok.is_identifier && token_is(&tok, "__VA_ARGS__"))
      error("Variable-arity macros not implemented yet.");

    int arg = -1;
    if (tok.is_identifier)
      for (int i = 0; i < def->argc && i < static_cast<int>(args.size()); i++)
        if (token_is(&tok, def->argv[i])) {
          arg = i;
          break;
        }
    if (arg >= 0) {
      macro_buffer arg_src;
      init_shared_buffer(&arg_src, args[arg].text, args[arg].len);
      scan(dest, &arg_src, no_loop, lookup_func, lookup_baton);
    } else
      append_tokens_without_splicing(dest, &tok);
  }
}

// Expands HEAD into DEST when it is a macro invocation (reading any
// arguments from TAIL); false when it is not.
bool maybe_expand(macro_buffer *dest, macro_buffer *head, macro_buffer *tail,
                  macro_name_list *no_loop, macro_lookup_ftype *lookup_func, void *lookup_baton)
{
  if (!head->is_identifier)
    return false;
  std::string name(head->text, head->len);
  if (currently_rescanning(no_loop, name.c_str()))
    return false;
  definition_body *def = lookup_func(name.c_str(), lookup_baton);
  if (!def)
    return false;

  macro_name_list new_no_loop{name.c_str(), no_loop};
  if (def->kind == macro_object_like) {
    macro_buffer replacement_list;
    init_shared_buffer(&replacement_list, def->replacement,
                       static_cast<int>(strlen(def->replacement)));
    scan(dest, &replacement_list, &new_no_loop, lookup_func, lookup_baton);
    return true;
  }
  if (def->kind == macro_function_like) {
    if (def->argc >= 1 && strcmp(def->argv[def->argc - 1], "...") == 0)
      error("Varargs macros not implemented yet.");
    std::vector<macro_buffer> args;
    if (!gather_arguments(name.c_str(), tail, args))
      return false;
    int argc = static_cast<int>(args.size());
    // An empty pair of parentheses passes for no arguments.
    if (argc != def->argc && !(argc == 1 && args[0].len == 0 && def->argc == 0))
      error("Wrong number of arguments to macro `%s' (expected %d, got %d).", name.c_str(),
            def->argc, argc);

    macro_buffer substituted;
    init_buffer(&substituted, 0);
    buffer_guard guard{&substituted};
    substitute_args(&substituted, def, args, no_loop, lookup_func, lookup_baton);

    macro_buffer substituted_src;
    init_shared_buffer(&substituted_src, substituted.text, substituted.len);
    scan(dest, &substituted_src, &new_no_loop, lookup_func, lookup_baton);
    return true;
  }
  internal_error(__FILE__, __LINE__, "bad macro definition kind");
}

void scan(macro_buffer *dest, macro_buffer *src, macro_name_list *no_loop,
          macro_lookup_ftype *lookup_func, void *lookup_baton)
{
  MACROEXP_ASSERT(src->shared, "src->shared");
  MACROEXP_ASSERT(!dest->shared, "! dest->shared");
  while (true) {
    // Nested macros can take very long to expand: let the user stop it.
    QUIT;
    const char *original_src_start = src->text;
    macro_buffer tok;
    if (!get_token(&tok, src))
      break;
    // The white space and comments before the token, as written.
    if (tok.text > original_src_start) {
      appendmem(dest, original_src_start, static_cast<int>(tok.text - original_src_start));
      dest->last_token = dest->len;
    }
    if (!maybe_expand(dest, &tok, src, no_loop, lookup_func, lookup_baton))
      append_tokens_without_splicing(dest, &tok);
  }
  if (src->len) {
    appendmem(dest, src->text, src->len);
    dest->last_token = dest->len;
  }
}

} // namespace

char *macro_expand(const char *source, macro_lookup_ftype *lookup_func, void *lookup_func_baton)
{
  macro_buffer src, dest;
  init_shared_buffer(&src, source, static_cast<int>(strlen(source)));
  init_buffer(&dest, 0);
  dest.last_token = 0;
  buffer_guard guard{&dest};
  scan(&dest, &src, nullptr, lookup_func, lookup_func_baton);
  appendc(&dest, '\0');
  guard.b = nullptr;
  return dest.text;
}

char *macro_expand_once(const char *, macro_lookup_ftype *, void *)
{
  error("Expand-once not implemented yet.");
}

char *macro_expand_next(const char **lexptr, macro_lookup_ftype *lookup_func,
                        void *lookup_func_baton)
{
  macro_buffer src, dest, tok;
  init_shared_buffer(&src, *lexptr, static_cast<int>(strlen(*lexptr)));
  init_buffer(&dest, 0);
  dest.last_token = 0;
  buffer_guard guard{&dest};
  if (!get_token(&tok, &src))
    return nullptr;
  if (!maybe_expand(&dest, &tok, &src, nullptr, lookup_func, lookup_func_baton))
    return nullptr;
  appendc(&dest, '\0');
  *lexptr = src.text;
  guard.b = nullptr;
  return dest.text;
}

definition_body *standard_macro_lookup(const char *name, void *baton)
{
  auto *ms = static_cast<macro_scope *>(baton);
  return macro_lookup_definition(ms->file, ms->line, name);
}

int (*macro_scope_pc_hook)(CORE_ADDR *pc);

macro_scope *sal_macro_scope(symtab_and_line sal)
{
  if (!sal.symtab || !sal.symtab->macro_table)
    return nullptr;
  auto *ms = static_cast<macro_scope *>(xmalloc(sizeof(macro_scope)));
  macro_source *main_source = macro_main(sal.symtab->macro_table);
  macro_source *inclusion = macro_lookup_inclusion(main_source, sal.symtab->filename);
  if (inclusion) {
    ms->file = inclusion;
    ms->line = sal.line;
  } else {
    // The line means nothing in the main file: before every position.
    ms->file = main_source;
    ms->line = -1;
    complaint(&symfile_complaints,
              "symtab found for `%s', but that file\n"
              "is not covered in the compilation unit's macro information",
              sal.symtab->filename);
  }
  return ms;
}

macro_scope *default_macro_scope(void)
{
  CORE_ADDR pc;
  symtab_and_line sal;
  if (macro_scope_pc_hook && macro_scope_pc_hook(&pc))
    sal = find_pc_line(pc, 0);
  else
    sal = get_current_source_symtab_and_line();
  return sal_macro_scope(sal);
}
