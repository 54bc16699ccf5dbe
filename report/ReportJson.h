// The report's JSON twin: what the page shows, for CI to read. One object:
// "started", "seconds", "counts" (pairs, identical, differing, failed,
// one_sided, not_compared), "options" (key to value), and "pairs": the
// per-pair lines of --stats=json, every compared pair by name, then the
// names without a counterpart.
#pragma once

#include <string>

#include "report/ReportData.h"

namespace quirn {

std::string ReportJson(const TReportContent& content);

}  // namespace quirn
