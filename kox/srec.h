// Motorola S-record files, plain ("srec") and with a leading block of
// symbol definitions ("symbolsrec").
#ifndef KOX_SREC_H
#define KOX_SREC_H

#include "kox/kox.h"

// When non-zero every data record is written as S3.
extern int S3Forced;
// Data bytes per written record; corrected to fit the count field.
extern int Chunk;

#endif
