/*
 * Fuzz target that aborts when the csv_ida_vuelta check reports a failure.
 */
#include "objetivo.h"

VELKOR_OBJETIVO_FUZZ(csv_ida_vuelta)
