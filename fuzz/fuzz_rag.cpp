/*
 * Fuzz target that aborts when the rag check reports a failure.
 */
#include "objetivo.h"

VELKOR_OBJETIVO_FUZZ(rag)
