/*
 * Fuzz target that aborts when the limpiar_valor check reports a failure.
 */
#include "objetivo.h"

VELKOR_OBJETIVO_FUZZ(limpiar_valor)
