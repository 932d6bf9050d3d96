// What the swath manager tells the uber engine about the job: the printer's
// memories, the raster geometry and the depletion corrections.  The engine
// copies it when it loads, so the caller's record need not outlive it.
#pragma once

#include "zemvi_encap/swath_mgr/swathcut/jobparms.h"
