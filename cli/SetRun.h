// A set of quirn-extract: one base picture against many variants, each
// result written to an output folder under the variant's name, several
// variants at once, the base read once.
#pragma once

#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/OutputGuard.h"
#include "cli/Stats.h"

namespace quirn {

class TPictureSource;

// What became of one variant: enough for a line of statistics or a report.
struct TPieceResult {
    std::string Variant;   // the file as given
    std::string Output;    // the file written; empty when none was
    TPairStats Stats;      // size, agreeing and differing pixels, the piece's box, collisions
    std::string Error;     // why the variant failed; empty when it did not
    bool Started = false;  // false: an interrupt came first
};

// The output file of each variant (options.Files) in options.Pieces.OutDir.
std::vector<std::string> SetOutputs(const TOptions& options);

// The files a set reads (the variants, the base, the mask) and writes.
TRunFiles SetFiles(const TOptions& options);

// Why the set must not start, in one line naming the files: two variants
// that would write one output, or an output that would replace the base or
// a variant. Empty when it may.
std::string SetRefusal(const TOptions& options);

// Runs the set: every variant compared with the base and written, errors
// of one variant reported and the others run on. results, when given,
// receives one entry per variant in the order given. With options.Report,
// a report of the set is written at the end. An interrupt lets the variants
// under way finish and starts no others. Returns the exit status: 2 when
// refused (nothing done), 1 when a variant failed or an interrupt left
// variants out, 3 with FailOnDifference when one differed, else 0.
int RunSet(const TOptions& options, TPictureSource& source, std::vector<TPieceResult>* results = nullptr);

}  // namespace quirn
