// What quirn-extract tells the report (report/): the run's options as the
// page shows them, the files the report must not replace, each pair's
// figures, and the time.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/OutputGuard.h"
#include "cli/Stats.h"
#include "report/ReportData.h"

namespace quirn {

struct TPairList;
class TReport;

// Mode, background, tolerance or threshold, anti-aliasing, ignored regions,
// mask, shift, the pieces' options and the folders (or base), in that order.
std::vector<TReportOption> ReportOptions(const TOptions& options);

// Every file a batch reads (both pictures of each pair, the pictures
// without counterpart, the mask) and writes (each output and difference
// picture).
TRunFiles BatchFiles(const TOptions& options, const TPairList& list);

// The pair's size, differing pixels, crop box and line of --stats=json.
void SetPairFigures(TReportPair& pair, const TPairStats& stats);

// The run's facts for the page: its options, when it started, how long it
// took until now, and how many pairs an interrupt left out.
TReportRun RunFacts(const TOptions& options, const std::string& started, std::chrono::steady_clock::time_point start,
                    std::size_t notCompared);

// Whether the run keeps its pairs for a report: for the page, the JUnit
// file or the summary.
bool KeepsReport(const TOptions& options);

// Adds the JUnit file and the summary asked for to the run's outputs.
void AddCiFiles(const TOptions& options, TRunFiles& files);

// Writes the page and its twin, then names the page on standard error; then
// the JUnit file and the summary asked for.
void WriteReport(TReport& report, const TReportRun& facts, const TOptions& options);

// The time now as "2026-12-17 12:00:05 UTC".
std::string UtcNow();

}  // namespace quirn
