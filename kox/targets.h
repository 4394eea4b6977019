// Helpers that fill a target vector: the byte-order routines of its orders
// and stub routines for every slot a format leaves empty.
#ifndef KOX_TARGETS_H
#define KOX_TARGETS_H

#include "kox/kox.h"

void _kox_fill_byteorder(kox_target *v, kox_endian data, kox_endian header);
void _kox_fill_stub_vector(kox_target *v);

#endif
