// Printing expressions back as source text, the names of the operator
// codes, and the two dumps of `set debug expression'.
#ifndef DEBUGGER_EXPPRINT_H
#define DEBUGGER_EXPPRINT_H

#include "debugger/symbols/expr/parse.h"

struct ui_file;

void print_expression(struct expression *exp, struct ui_file *stream);
void print_subexp(struct expression *exp, int *pos, struct ui_file *stream, int prec);
void print_subexp_standard(struct expression *exp, int *pos, struct ui_file *stream, int prec);
// The text of the current language's operator row for OP, or null.
const char *op_string(enum exp_opcode op);
const char *op_name_by_language(struct expression *exp, int opcode);
const char *op_name_standard(int opcode);

// The element dump (taken before the conversion to prefix order) and the
// subexpression dump.
void dump_raw_expression(struct expression *exp, struct ui_file *stream);
void dump_prefix_expression(struct expression *exp, struct ui_file *stream);
int dump_subexp(struct expression *exp, struct ui_file *stream, int elt);
int dump_subexp_body_by_language(struct expression *exp, struct ui_file *stream, int elt);
int dump_subexp_body_standard(struct expression *exp, struct ui_file *stream, int elt);

#endif
