/*
 * Defines the shared settings object, which starts with the header's defaults.
 */
#include "bbs/bbs_state.h"

BbsState bbs;
