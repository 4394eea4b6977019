// The standard user registers.

#include "debugger/targets/frame/std-regs.h"

#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/user-regs.h"
#include "debugger/symbols/values/values.h"

// A data pointer holding ADDR.
static value *data_pointer(kivarch *arch, CORE_ADDR addr)
{
  value *val = allocate_value(builtin_type_void_data_ptr);
  kivarch_address_to_pointer(arch, builtin_type_void_data_ptr, VALUE_CONTENTS_RAW(val), addr);
  return val;
}

// $fp: the legacy frame-pointer register, else the frame's base address.
static value *value_of_builtin_frame_fp_reg(frame_info *frame)
{
  kivarch *arch = get_frame_arch(frame);
  if (kivarch_deprecated_fp_regnum(arch) >= 0)
    return value_of_register(kivarch_deprecated_fp_regnum(arch), frame);
  return data_pointer(arch, get_frame_base_address(frame));
}

static value *value_of_builtin_frame_pc_reg(frame_info *frame)
{
  kivarch *arch = get_frame_arch(frame);
  if (kivarch_pc_regnum(arch) >= 0)
    return value_of_register(kivarch_pc_regnum(arch), frame);
  return data_pointer(arch, get_frame_pc(frame));
}

static value *value_of_builtin_frame_sp_reg(frame_info *frame)
{
  kivarch *arch = get_frame_arch(frame);
  if (kivarch_sp_regnum(arch) >= 0)
    return value_of_register(kivarch_sp_regnum(arch), frame);
  error("Standard register ``$sp'' is not available for this target");
}

static value *value_of_builtin_frame_ps_reg(frame_info *frame)
{
  kivarch *arch = get_frame_arch(frame);
  if (kivarch_ps_regnum(arch) >= 0)
    return value_of_register(kivarch_ps_regnum(arch), frame);
  error("Standard register ``$ps'' is not available for this target");
}

void _initialize_frame_reg(void)
{
  user_reg_frame_arch = get_frame_arch;
  user_reg_add_builtin("fp", value_of_builtin_frame_fp_reg);
  user_reg_add_builtin("pc", value_of_builtin_frame_pc_reg);
  user_reg_add_builtin("sp", value_of_builtin_frame_sp_reg);
  user_reg_add_builtin("ps", value_of_builtin_frame_ps_reg);
}
