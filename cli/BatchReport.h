// What quirn-extract tells the report (report/): the run's options as the
// page shows them, the files the report must not replace, and the time.
#pragma once

#include <string>
#include <vector>

#include "cli/Options.h"
#include "report/ReportData.h"

namespace quirn {

struct TPairList;

// Mode, background, tolerance or threshold, anti-aliasing, ignored regions,
// mask, shift and the folders, in that order.
std::vector<TReportOption> ReportOptions(const TOptions& options);

// Every file a batch reads or writes: both pictures of each pair, the
// pictures without counterpart, each output and difference picture.
std::vector<std::string> BatchFiles(const TOptions& options, const TPairList& list);

// The time now as "2026-12-17 12:00:05 UTC".
std::string UtcNow();

}  // namespace quirn
