/*
 * Turns a run's options and results into what the report takes: a list of labelled options, the
 * lists of files read and written, each pair's figures and the run's times. It also writes the
 * finished report, then the CI files. The free functions share no state; RunBatch calls them in
 * this order: BatchFiles and KeepsReport before the work, SetPairFigures for each pair, then
 * RunFacts and WriteReport at the end.
 */
#include "cli/BatchReport.h"

#include <cstdio>
#include <ctime>

#include "cli/CiFiles.h"
#include "cli/PairList.h"
#include "platform/process/Console.h"
#include "platform/SysUtils.h"
#include "report/Report.h"

namespace quirn {

namespace {

// Each region becomes "X,Y,W,H", joined by "; ": regions {1,2,3,4} and {5,6,7,8} give "1,2,3,4;
// 5,6,7,8".
std::string Regions(const std::vector<TRegion>& regions) {
    std::string text;
    for (const TRegion& r : regions)
        text += (text.empty() ? "" : "; ") + std::to_string(r.X) + "," + std::to_string(r.Y) + "," +
                std::to_string(r.Width) + "," + std::to_string(r.Height);
    return text;
}

}  // namespace

// Optional settings are added only when set, so a default run lists just mode, background,
// threshold or tolerance, anti-aliasing and the folders.
std::vector<TReportOption> ReportOptions(const TOptions& options) {
    const TVisualOptions& v = options.Visual;
    std::vector<TReportOption> list;
    list.push_back(
        {"mode", "mode", options.Reverse ? "reverse: differing pixels kept" : "normal: agreeing pixels kept"});
    list.push_back({"background", "background", options.Background});
    // A negative threshold means none was given, and the tolerance is shown in its place; %g
    // prints 0.1 as "0.1".
    if (v.Threshold >= 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v.Threshold);
        list.push_back({"threshold", "threshold", text});
    } else {
        list.push_back({"tolerance", "tolerance", std::to_string(options.Tolerance)});
    }
    list.push_back({"antialiasing", "anti-aliasing", v.AntiAliasing ? "accepted" : "off"});
    if (!v.Ignore.empty()) list.push_back({"ignore", "ignored regions", Regions(v.Ignore)});
    if (!v.Mask.empty()) list.push_back({"mask", "mask", v.Mask});
    if (v.Shift > 0) list.push_back({"shift", "shift", std::to_string(v.Shift)});
    const TPieceOptions& pieces = options.Pieces;
    if (pieces.Crop) list.push_back({"crop", "cut to the kept box", "yes"});
    if (pieces.Grow > 0) list.push_back({"grow", "kept set grown by", std::to_string(pieces.Grow) + " px"});
    if (pieces.Alpha) list.push_back({"alpha", "alpha", "compared and written"});
    // With a base, the pieces' folder is shown and the three batch folders are left out.
    if (!pieces.Base.empty()) {
        list.push_back({"base", "base", pieces.Base});
        list.push_back({"output", "pieces", pieces.OutDir});
        return list;
    }
    list.push_back({"pictures1", "pictures 1", options.Files[0]});
    list.push_back({"pictures2", "pictures 2", options.Files[1]});
    list.push_back({"output", "extractions", options.Files[2]});
    return list;
}

// Each pair adds both pictures as inputs, then its output and, with --diff-image, its difference
// picture. One-sided files and the mask are inputs too; the CI files come last among the outputs.
TRunFiles BatchFiles(const TOptions& options, const TPairList& list) {
    const std::string first = IncludeTrailingPathDelimiter(options.Files[0]);
    const std::string second = IncludeTrailingPathDelimiter(options.Files[1]);
    TRunFiles files;
    for (const auto& pair : list.Pairs) {
        files.Inputs.push_back(first + pair);
        files.Inputs.push_back(second + pair);
        files.Outputs.push_back(OutputName(options.Files[2], pair));
        if (!options.Visual.DiffImage.empty()) files.Outputs.push_back(OutputName(options.Visual.DiffImage, pair));
    }
    for (const auto& file : list.OnlyFirst) files.Inputs.push_back(first + file);
    for (const auto& file : list.OnlySecond) files.Inputs.push_back(second + file);
    if (!options.Visual.Mask.empty()) files.Inputs.push_back(options.Visual.Mask);
    AddCiFiles(options, files);
    return files;
}

bool KeepsReport(const TOptions& options) {
    return !options.Report.empty() || !options.JUnit.empty() || !options.Summary.empty();
}

void AddCiFiles(const TOptions& options, TRunFiles& files) {
    for (const std::string* name : {&options.JUnit, &options.Summary})
        if (!name->empty()) files.Outputs.push_back(*name);
}

// A crop box is copied only when the pair was cropped to a box that is not empty; the JSON line is
// the same as --stats=json would print.
void SetPairFigures(TReportPair& pair, const TPairStats& stats) {
    pair.Width = stats.Width;
    pair.Height = stats.Height;
    pair.Differing = stats.Differing();
    pair.WithinBudget = stats.WithinBudget;
    if (stats.Cropped && !stats.Crop.Empty())
        pair.Crop = TCropBox{stats.Crop.X, stats.Crop.Y, stats.Crop.Width, stats.Crop.Height};
    pair.Json = FormatStats(stats, TStatsFormat::sfJson, pair.Name);
}

// The sources are set only without a base, matching ReportOptions, which shows the folders only
// then.
TReportRun RunFacts(const TOptions& options, const std::string& started, std::chrono::steady_clock::time_point start,
                    std::size_t notCompared) {
    TReportRun facts;
    facts.Options = ReportOptions(options);
    if (options.Pieces.Base.empty()) {
        facts.Sources[0] = options.Files[0];
        facts.Sources[1] = options.Files[1];
    }
    facts.Started = started;
    // Measured on the steady clock from the start RunBatch took, so a clock change during the run
    // does not skew it.
    facts.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    facts.NotCompared = notCompared;
    return facts;
}

// The page comes first because WriteCiFiles reads the report's content.
void WriteReport(TReport& report, const TReportRun& facts, const TOptions& options) {
    report.Write(facts);
    if (!report.PageFile().empty()) std::fprintf(StdErr(), "report: %s\n", report.PageFile().c_str());
    WriteCiFiles(report, options);
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    char text[40] = "";
    // If gmtime fails, the text stays empty and an empty string is returned.
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", utc);
    return text;
}

}  // namespace quirn
