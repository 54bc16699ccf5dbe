// The files CI reads after a batch or a set: the JUnit XML of --junit and
// the Markdown summary of --summary, made from the pairs the report keeps.
#pragma once

#include "cli/Options.h"

namespace quirn {

class TReport;

// Before any work: raises EUsageError when the two would be one file, and
// an Exception naming the file and the cause when one cannot be written.
void ProbeCiFiles(const TOptions& options);

// After the report's Write: writes each file asked for, replacing an older
// one only when whole, and raises an Exception naming the file and the
// cause when it cannot.
void WriteCiFiles(const TReport& report, const TOptions& options);

}  // namespace quirn
