// The batch mode of quirn-extract: every pair of two folder trees compared
// on several threads, each written beside the others in an output tree.
#pragma once

#include "cli/Options.h"

namespace quirn {

class TPictureSource;

// Runs the batch of options (Files: DIR1 DIR2 OUTDIR) and returns the exit
// status: 1 when a pair failed or the batch was interrupted, 3 with
// FailOnDifference when a pair differed or a file had no counterpart, else 0.
int RunBatch(const TOptions& options, TPictureSource& source);

}  // namespace quirn
