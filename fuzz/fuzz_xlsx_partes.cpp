/*
 * Fuzz target that aborts when the xlsx_partes check reports a failure.
 */
#include "objetivo.h"

VELKOR_OBJETIVO_FUZZ(xlsx_partes)
