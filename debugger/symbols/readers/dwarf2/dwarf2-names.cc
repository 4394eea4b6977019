// The names of DWARF codes (tags, attributes, forms, operations, encodings)
// for messages and dumps, and the dump of a DIE.

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include "debugger/base/ui/ui-file.h"

// ---------------------------------------------------------------------------
// Names of DWARF codes, for messages and dumps.

#define DW_NAME(x)                                                                                 \
  case x: return #x

// Turns numeric DWARF codes into their printable names and uses those names to print one DIE with
// its attributes to kiv_stderr. Each lookup is a switch that returns a constant's own spelling,
// and a code outside its table gives a fixed "unknown" text, so the results can go straight to a
// %s and are not freed. Operation names also come from a static table, filled as numbered
// operations are asked for. The dump takes the tag, attribute and form names from the lookups,
// then chooses by form how to print each stored value.
const char *dwarf2_tag_name(unsigned tag)
{
  switch (tag) {
  // Code 0 has a handwritten label because DW_NAME returns the spelling of its argument, and
  // DW_NAME(0) would give the name "0".
  case 0:
    return "DW_TAG_padding";
    DW_NAME(DW_TAG_array_type);
    DW_NAME(DW_TAG_class_type);
    DW_NAME(DW_TAG_entry_point);
    DW_NAME(DW_TAG_enumeration_type);
    DW_NAME(DW_TAG_formal_parameter);
    DW_NAME(DW_TAG_imported_declaration);
    DW_NAME(DW_TAG_label);
    DW_NAME(DW_TAG_lexical_block);
    DW_NAME(DW_TAG_member);
    DW_NAME(DW_TAG_pointer_type);
    DW_NAME(DW_TAG_reference_type);
    DW_NAME(DW_TAG_compile_unit);
    DW_NAME(DW_TAG_string_type);
    DW_NAME(DW_TAG_structure_type);
    DW_NAME(DW_TAG_subroutine_type);
    DW_NAME(DW_TAG_typedef);
    DW_NAME(DW_TAG_union_type);
    DW_NAME(DW_TAG_unspecified_parameters);
    DW_NAME(DW_TAG_variant);
    DW_NAME(DW_TAG_common_block);
    DW_NAME(DW_TAG_common_inclusion);
    DW_NAME(DW_TAG_inheritance);
    DW_NAME(DW_TAG_inlined_subroutine);
    DW_NAME(DW_TAG_module);
    DW_NAME(DW_TAG_ptr_to_member_type);
    DW_NAME(DW_TAG_set_type);
    DW_NAME(DW_TAG_subrange_type);
    DW_NAME(DW_TAG_with_stmt);
    DW_NAME(DW_TAG_access_declaration);
    DW_NAME(DW_TAG_base_type);
    DW_NAME(DW_TAG_catch_block);
    DW_NAME(DW_TAG_const_type);
    DW_NAME(DW_TAG_constant);
    DW_NAME(DW_TAG_enumerator);
    DW_NAME(DW_TAG_file_type);
    DW_NAME(DW_TAG_friend);
    DW_NAME(DW_TAG_namelist);
    DW_NAME(DW_TAG_namelist_item);
    DW_NAME(DW_TAG_packed_type);
    DW_NAME(DW_TAG_subprogram);
    DW_NAME(DW_TAG_template_type_param);
    DW_NAME(DW_TAG_template_value_param);
    DW_NAME(DW_TAG_thrown_type);
    DW_NAME(DW_TAG_try_block);
    DW_NAME(DW_TAG_variant_part);
    DW_NAME(DW_TAG_variable);
    DW_NAME(DW_TAG_volatile_type);
    DW_NAME(DW_TAG_dwarf_procedure);
    DW_NAME(DW_TAG_restrict_type);
    DW_NAME(DW_TAG_interface_type);
    DW_NAME(DW_TAG_namespace);
    DW_NAME(DW_TAG_imported_module);
    DW_NAME(DW_TAG_unspecified_type);
    DW_NAME(DW_TAG_partial_unit);
    DW_NAME(DW_TAG_imported_unit);
    DW_NAME(DW_TAG_MIPS_loop);
    DW_NAME(DW_TAG_format_label);
    DW_NAME(DW_TAG_function_template);
    DW_NAME(DW_TAG_class_template);
  default: return "DW_TAG_<unknown>";
  }
}

// Maps an attribute code to its name, vendor extensions included. The text for an unlisted code
// does not hold the number, so a caller that needs it must print it as well. Two labels with the
// same value would not compile, so a new entry must have a code not yet listed.
const char *dwarf2_attr_name(unsigned attr)
{
  switch (attr) {
    DW_NAME(DW_AT_sibling);
    DW_NAME(DW_AT_location);
    DW_NAME(DW_AT_name);
    DW_NAME(DW_AT_ordering);
  // The literal codes here and below are paired with their names by hand: passed through DW_NAME,
  // this one would come out as "0x0a".
  case 0x0a:
    return "DW_AT_subscr_data";
    DW_NAME(DW_AT_byte_size);
    DW_NAME(DW_AT_bit_offset);
    DW_NAME(DW_AT_bit_size);
  case 0x0f:
    return "DW_AT_element_list";
    DW_NAME(DW_AT_stmt_list);
    DW_NAME(DW_AT_low_pc);
    DW_NAME(DW_AT_high_pc);
    DW_NAME(DW_AT_language);
  case 0x14:
    return "DW_AT_member";
    DW_NAME(DW_AT_discr);
    DW_NAME(DW_AT_discr_value);
    DW_NAME(DW_AT_visibility);
    DW_NAME(DW_AT_import);
    DW_NAME(DW_AT_string_length);
    DW_NAME(DW_AT_common_reference);
    DW_NAME(DW_AT_comp_dir);
    DW_NAME(DW_AT_const_value);
    DW_NAME(DW_AT_containing_type);
    DW_NAME(DW_AT_default_value);
    DW_NAME(DW_AT_inline);
    DW_NAME(DW_AT_is_optional);
    DW_NAME(DW_AT_lower_bound);
    DW_NAME(DW_AT_producer);
    DW_NAME(DW_AT_prototyped);
    DW_NAME(DW_AT_return_addr);
    DW_NAME(DW_AT_start_scope);
    DW_NAME(DW_AT_stride_size);
    DW_NAME(DW_AT_upper_bound);
    DW_NAME(DW_AT_abstract_origin);
    DW_NAME(DW_AT_accessibility);
    DW_NAME(DW_AT_address_class);
    DW_NAME(DW_AT_artificial);
    DW_NAME(DW_AT_base_types);
    DW_NAME(DW_AT_calling_convention);
    DW_NAME(DW_AT_count);
    DW_NAME(DW_AT_data_member_location);
    DW_NAME(DW_AT_decl_column);
    DW_NAME(DW_AT_decl_file);
    DW_NAME(DW_AT_decl_line);
    DW_NAME(DW_AT_declaration);
    DW_NAME(DW_AT_discr_list);
    DW_NAME(DW_AT_encoding);
    DW_NAME(DW_AT_external);
    DW_NAME(DW_AT_frame_base);
    DW_NAME(DW_AT_friend);
    DW_NAME(DW_AT_identifier_case);
    DW_NAME(DW_AT_macro_info);
    DW_NAME(DW_AT_namelist_items);
    DW_NAME(DW_AT_priority);
    DW_NAME(DW_AT_segment);
    DW_NAME(DW_AT_specification);
    DW_NAME(DW_AT_static_link);
    DW_NAME(DW_AT_type);
    DW_NAME(DW_AT_use_location);
    DW_NAME(DW_AT_variable_parameter);
    DW_NAME(DW_AT_virtuality);
    DW_NAME(DW_AT_vtable_elem_location);
    DW_NAME(DW_AT_allocated);
    DW_NAME(DW_AT_associated);
    DW_NAME(DW_AT_data_location);
    DW_NAME(DW_AT_stride);
    DW_NAME(DW_AT_entry_pc);
    DW_NAME(DW_AT_use_UTF8);
    DW_NAME(DW_AT_extension);
    DW_NAME(DW_AT_ranges);
    DW_NAME(DW_AT_trampoline);
    DW_NAME(DW_AT_call_column);
    DW_NAME(DW_AT_call_file);
    DW_NAME(DW_AT_call_line);
    DW_NAME(DW_AT_MIPS_linkage_name);
    DW_NAME(DW_AT_sf_names);
    DW_NAME(DW_AT_src_info);
    DW_NAME(DW_AT_mac_info);
    DW_NAME(DW_AT_src_coords);
    DW_NAME(DW_AT_body_begin);
    DW_NAME(DW_AT_body_end);
    DW_NAME(DW_AT_GNU_vector);
  default: return "DW_AT_<unknown>";
  }
}

// Gives only the name of a form. Being listed here does not mean dwarf2_dump_die can print values
// of that form, as its own switch decides that separately.
const char *dwarf2_form_name(unsigned form)
{
  switch (form) {
    DW_NAME(DW_FORM_addr);
    DW_NAME(DW_FORM_block2);
    DW_NAME(DW_FORM_block4);
    DW_NAME(DW_FORM_data2);
    DW_NAME(DW_FORM_data4);
    DW_NAME(DW_FORM_data8);
    DW_NAME(DW_FORM_string);
    DW_NAME(DW_FORM_block);
    DW_NAME(DW_FORM_block1);
    DW_NAME(DW_FORM_data1);
    DW_NAME(DW_FORM_flag);
    DW_NAME(DW_FORM_sdata);
    DW_NAME(DW_FORM_strp);
    DW_NAME(DW_FORM_udata);
    DW_NAME(DW_FORM_ref_addr);
    DW_NAME(DW_FORM_ref1);
    DW_NAME(DW_FORM_ref2);
    DW_NAME(DW_FORM_ref4);
    DW_NAME(DW_FORM_ref8);
    DW_NAME(DW_FORM_ref_udata);
    DW_NAME(DW_FORM_indirect);
  default: return "DW_FORM_<unknown>";
  }
}

// Names a location expression operation. The three families numbered 0 to 31 are handled by range,
// with the name built from the distance to the family's first code; the rest go through the
// switch.
const char *dwarf2_op_name(unsigned op)
{
  // One 16-byte slot for each family and number. The storage is static, so a returned pointer
  // stays valid after the call, and since different operations use different slots, several names
  // can appear in one message. Asking again for the same operation rewrites its slot with the same
  // text.
  static char numbered[3][32][16];
  // Both ends are tested before the subtraction, which keeps the index within 0 to 31. For
  // example, DW_OP_lit0 is 0x30, so 0x35 uses slot 5 and gives "DW_OP_lit5".
  if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
    char *s = numbered[0][op - DW_OP_lit0];
    snprintf(s, 16, "DW_OP_lit%u", op - DW_OP_lit0);
    return s;
  }
  if (op >= DW_OP_reg0 && op <= DW_OP_reg31) {
    char *s = numbered[1][op - DW_OP_reg0];
    snprintf(s, 16, "DW_OP_reg%u", op - DW_OP_reg0);
    return s;
  }
  if (op >= DW_OP_breg0 && op <= DW_OP_breg31) {
    char *s = numbered[2][op - DW_OP_breg0];
    // This family has the longest names: "DW_OP_breg31" takes 12 characters and a terminator, 13
    // of the 16 bytes. A longer prefix would have to be checked against the slot size, or snprintf
    // would cut the name.
    snprintf(s, 16, "DW_OP_breg%u", op - DW_OP_breg0);
    return s;
  }
  // Reached only by codes outside the three ranges, so no numbered operation needs a label here.
  switch (op) {
    DW_NAME(DW_OP_addr);
    DW_NAME(DW_OP_deref);
    DW_NAME(DW_OP_const1u);
    DW_NAME(DW_OP_const1s);
    DW_NAME(DW_OP_const2u);
    DW_NAME(DW_OP_const2s);
    DW_NAME(DW_OP_const4u);
    DW_NAME(DW_OP_const4s);
    DW_NAME(DW_OP_const8u);
    DW_NAME(DW_OP_const8s);
    DW_NAME(DW_OP_constu);
    DW_NAME(DW_OP_consts);
    DW_NAME(DW_OP_dup);
    DW_NAME(DW_OP_drop);
    DW_NAME(DW_OP_over);
    DW_NAME(DW_OP_pick);
    DW_NAME(DW_OP_swap);
    DW_NAME(DW_OP_rot);
    DW_NAME(DW_OP_xderef);
    DW_NAME(DW_OP_abs);
    DW_NAME(DW_OP_and);
    DW_NAME(DW_OP_div);
    DW_NAME(DW_OP_minus);
    DW_NAME(DW_OP_mod);
    DW_NAME(DW_OP_mul);
    DW_NAME(DW_OP_neg);
    DW_NAME(DW_OP_not);
    DW_NAME(DW_OP_or);
    DW_NAME(DW_OP_plus);
    DW_NAME(DW_OP_plus_uconst);
    DW_NAME(DW_OP_shl);
    DW_NAME(DW_OP_shr);
    DW_NAME(DW_OP_shra);
    DW_NAME(DW_OP_xor);
    DW_NAME(DW_OP_bra);
    DW_NAME(DW_OP_eq);
    DW_NAME(DW_OP_ge);
    DW_NAME(DW_OP_gt);
    DW_NAME(DW_OP_le);
    DW_NAME(DW_OP_lt);
    DW_NAME(DW_OP_ne);
    DW_NAME(DW_OP_skip);
    DW_NAME(DW_OP_regx);
    DW_NAME(DW_OP_fbreg);
    DW_NAME(DW_OP_bregx);
    DW_NAME(DW_OP_piece);
    DW_NAME(DW_OP_deref_size);
    DW_NAME(DW_OP_xderef_size);
    DW_NAME(DW_OP_nop);
    DW_NAME(DW_OP_push_object_address);
    DW_NAME(DW_OP_call2);
    DW_NAME(DW_OP_call4);
    DW_NAME(DW_OP_call_ref);
    DW_NAME(DW_OP_GNU_push_tls_address);
  default: return "OP_<unknown>";
  }
}

// Names the encoding of a base type, the kind of value its bytes hold.
const char *dwarf2_encoding_name(unsigned enc)
{
  switch (enc) {
    DW_NAME(DW_ATE_address);
    DW_NAME(DW_ATE_boolean);
    DW_NAME(DW_ATE_complex_float);
    DW_NAME(DW_ATE_float);
    DW_NAME(DW_ATE_signed);
    DW_NAME(DW_ATE_signed_char);
    DW_NAME(DW_ATE_unsigned);
    DW_NAME(DW_ATE_unsigned_char);
    DW_NAME(DW_ATE_imaginary_float);
  default: return "DW_ATE_<unknown>";
  }
}

#undef DW_NAME

// Any nonzero value counts as true, not just 1.
const char *dwarf2_bool_name(unsigned b)
{
  return b ? "TRUE" : "FALSE";
}

// Prints this DIE alone: its children are reported only as present or absent, and no reference is
// followed. The pointer must not be null, since its fields are read at once.
void dwarf2_dump_die(dwarf2_die *die)
{
  ui_file *f = kiv_stderr;
  fprintf_unfiltered(f, "Die: %s (abbrev = %u, offset = %u)\n", dwarf2_tag_name(die->tag),
                     die->abbrev, die->offset);
  // The answer comes from the child link, so a DIE with no child attached prints FALSE whatever
  // its abbreviation says.
  fprintf_unfiltered(f, "\thas children: %s\n", dwarf2_bool_name(die->child != nullptr));
  fprintf_unfiltered(f, "\tattributes:\n");
  for (unsigned i = 0; i < die->num_attrs; i++) {
    const dwarf2_attribute *a = &die->attrs[i];
    fprintf_unfiltered(f, "\t\t%s (%s) ", dwarf2_attr_name(a->name), dwarf2_form_name(a->form));
    // The form, not the attribute's name, tells which member of the value was filled in, so each
    // case must read it with the matching accessor. The cases print no newline; the one after the
    // switch ends the line for all of them.
    switch (a->form) {
    case DW_FORM_addr:
    case DW_FORM_ref_addr:
      fprintf_unfiltered(f, "address: 0x%lx", static_cast<unsigned long>(DW_ADDR(a)));
      break;
    // Only the length of a block is shown, not its bytes.
    case DW_FORM_block2:
    case DW_FORM_block4:
    case DW_FORM_block:
    case DW_FORM_block1: fprintf_unfiltered(f, "block: size %u", DW_BLOCK(a)->size); break;
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
    // The value is printed unsigned. The cast makes the argument match %llu whatever integer type
    // the accessor yields.
    case DW_FORM_udata:
      fprintf_unfiltered(f, "constant: %llu", static_cast<unsigned long long>(DW_UNSND(a)));
      break;
    // Kept apart from the other constants because it is signed: -1 prints as -1 here, but would
    // come out as 18446744073709551615 through the unsigned case.
    case DW_FORM_sdata:
      fprintf_unfiltered(f, "constant: %lld", static_cast<long long>(DW_SND(a)));
      break;
    case DW_FORM_string:
    case DW_FORM_strp:
      // A null string pointer is printed as an empty string, since passing null to %s is
      // undefined.
      fprintf_unfiltered(f, "string: \"%s\"", DW_STRING(a) ? DW_STRING(a) : "");
      break;
    case DW_FORM_flag: fprintf_unfiltered(f, "flag: %s", dwarf2_bool_name(DW_UNSND(a) != 0)); break;
    case DW_FORM_ref1:
    case DW_FORM_ref2:
    // "Adjusted" means that the stored value already counts from the start of the info section,
    // not from the unit. A reference of 32 in a unit at offset 256 is shown as 288.
    case DW_FORM_ref4:
      fprintf_unfiltered(f, "constant ref: %lu (adjusted)",
                         static_cast<unsigned long>(DW_UNSND(a)));
      break;
    // This form says that the real form is stored with the value, so there is no value of a known
    // kind to print and only the message appears.
    case DW_FORM_indirect:
      fprintf_unfiltered(f, "unexpected attribute form: DW_FORM_indirect");
      break;
    // A form without a case above, such as DW_FORM_ref8, is reported by its decimal number (20 for
    // that one), and the loop goes on to the next attribute.
    default: fprintf_unfiltered(f, "unsupported attribute form: %u.", a->form); break;
    }
    fprintf_unfiltered(f, "\n");
  }
}
