/*
 * Compares one base against many variants: each variant is loaded, checked against the base's
 * size, extracted and written to the output folder. Its figures and progress are printed, and,
 * when asked, it is added to a report and to the layered file and atlas. RunSet first refuses
 * clashing outputs, then loads the base, then lets a fixed number of worker threads take variant
 * indexes from a shared atomic counter until none are left or an interrupt is seen. Each worker
 * fills only its own slot of the results, and printing is serialised by a mutex. At the end the
 * gathered files are written, a summary is printed and an exit status is chosen.
 */
#include "cli/SetRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/BatchReport.h"
#include "cli/CiFiles.h"
#include "cli/Extraction.h"
#include "cli/InterruptWatch.h"
#include "cli/OutputGuard.h"
#include "cli/PairRun.h"
#include "cli/Progress.h"
#include "cli/SetLayers.h"
#include "platform/process/Console.h"
#include "platform/SysUtils.h"
#include "report/Report.h"

namespace quirn {

namespace {

std::string SizeText(const TBitmap& picture) {
    return std::to_string(picture.Width()) + " × " + std::to_string(picture.Height());
}

}  // namespace

// Each output is the variant's file name with a .png extension, placed in OutDir. Variants that
// differ only by folder or extension therefore write the same file, which SetRefusal catches.
std::vector<std::string> SetOutputs(const TOptions& options) {
    std::vector<std::string> outputs;
    for (const std::string& variant : options.Files)
        outputs.push_back(IncludeTrailingPathDelimiter(options.Pieces.OutDir) +
                          ChangeFileExt(ExtractFileName(variant), ".png"));
    return outputs;
}

// Inputs are the variants, the base and the mask. Outputs are the pieces, every file the layered
// file and atlas may write, and whatever AddCiFiles adds.
TRunFiles SetFiles(const TOptions& options) {
    TRunFiles files;
    files.Inputs = options.Files;
    files.Inputs.push_back(options.Pieces.Base);
    if (!options.Visual.Mask.empty()) files.Inputs.push_back(options.Visual.Mask);
    files.Outputs = SetOutputs(options);
    const std::vector<std::string> layers = LayerFiles(options);
    files.Outputs.insert(files.Outputs.end(), layers.begin(), layers.end());
    AddCiFiles(options, files);
    return files;
}

std::string SetRefusal(const TOptions& options) {
    const TRunFiles files = SetFiles(options);
    if (const TOutputClash clash = OutputReplacingInput(files.Inputs, files.Outputs); !clash.Output.empty())
        return "the output " + clash.Output + " would replace the input " + clash.Input;
    const std::vector<std::string> pieces = SetOutputs(options);
    std::map<std::string, std::size_t> written;
    // The first variant to claim a FileKey keeps it; a later one with the same key names both. For
    // example, a/x.bmp and b/x.tga would both write OutDir/x.png.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (const auto [at, fresh] = written.emplace(FileKey(pieces[i]), i); !fresh)
            return options.Files[at->second] + " and " + options.Files[i] + " would both write " + pieces[i];
    // The layered file and atlas are checked only after the set's own outputs pass.
    return LayerRefusal(options, pieces);
}

namespace {

class TSetRun {
public:
    TSetRun(const TOptions& options, TPictureSource& source, const TBitmap& base,
            const std::vector<std::uint8_t>& baseAlpha, TReport* report, TSetLayers& layers)
        : FOptions(options),
          FSource(source),
          FBase(base),
          FBaseAlpha(baseAlpha),
          FReport(report),
          FLayers(layers),
          FOutputs(SetOutputs(options)),
          FResults(options.Files.size()),
          FProgress(StdErr(), options.Files.size(), StdErrIsTerminal()) {}

    void Run(std::size_t jobs, unsigned threads) {
        std::vector<std::thread> workers;
        // Each thread loops, taking the next unclaimed index. The atomic FNext++ hands each index
        // out once. A worker stops taking indexes once an interrupt is seen, so later slots keep
        // Started false.
        for (std::size_t i = 0; i < jobs; ++i)
            workers.emplace_back([this, threads] {
                for (std::size_t next; !FWatch.Interrupted() && (next = FNext++) < FResults.size();)
                    RunVariant(next, threads);
            });
        // Joining before Finish keeps any worker's line from landing after the bar's final
        // newline.
        for (auto& worker : workers) worker.join();
        FProgress.Finish();
    }
    std::vector<TPieceResult>& Results() { return FResults; }
    bool Interrupted() const { return FWatch.Interrupted(); }

private:
    void RunVariant(std::size_t i, unsigned threads) {
        TPieceResult& result = FResults[i];
        result.Variant = FOptions.Files[i];
        // Set before any work, so a variant that then fails counts as failed rather than skipped.
        result.Started = true;
        // Empty without a report. Otherwise it names the file that may receive this variant's
        // difference picture.
        const std::string reportMarks = FReport ? FReport->DifferenceFile(i) : "";
        try {
            TBitmap picture;
            std::vector<std::uint8_t> variantAlpha;
            // The planes are bound by reference, so the variantAlpha that LoadPicture fills below
            // is what the extraction sees.
            const TAlphaPlanes alpha{variantAlpha, FBaseAlpha};
            const bool withAlpha = FOptions.Pieces.Alpha;
            FSource.LoadPicture(1, result.Variant, picture, withAlpha ? &variantAlpha : nullptr);
            // Every variant must match the base's size exactly. The message starts with the
            // window's size-mismatch text, then gives both sizes and the base's name.
            if (picture.Width() != FBase.Width() || picture.Height() != FBase.Height())
                throw Exception(std::string(CompareMessage(TCompareResult::crSizeMismatch)) + "\n" + result.Variant +
                                ": " + SizeText(picture) + " against " + SizeText(FBase) + " (" + FOptions.Pieces.Base +
                                ")");
            const TExtraction extraction = BuildExtraction(picture, FBase, FOptions, FSource, threads,
                                                           {"", reportMarks}, withAlpha ? &alpha : nullptr);
            // The piece is built before WriteExtraction and kept only after it returns, so a
            // variant whose output throws leaves no frame.
            std::optional<TPlacedPicture> piece = FLayers.PieceOf(i, picture, extraction);
            WriteExtraction(picture, extraction, FOutputs[i], FOptions, threads);
            if (piece) FLayers.Keep(i, std::move(*piece));
            result.Stats = extraction.Stats;
            // The budget is applied to the stats kept in the result, which Report, the report page
            // and ExitStatus all read.
            ApplyBudget(FOptions.Budget, result.Stats);
            // When the extraction kept nothing, Output stays empty, so no output file is named for
            // this variant.
            if (!extraction.Nothing) result.Output = FOutputs[i];
        } catch (const std::exception& e) {
            // A failure is recorded in this variant's slot, and the other variants go on.
            result.Error = e.what();
        }
        Report(result);
        if (FReport) FReport->AddPair(i, ReportPair(result, reportMarks));
    }

    TReportPair ReportPair(const TPieceResult& result, const std::string& marks) const {
        TReportPair pair;
        pair.Name = ExtractFileName(result.Variant);
        pair.Picture1 = result.Variant;
        pair.Picture2 = FOptions.Pieces.Base;
        pair.Output = result.Output;
        pair.Error = result.Error;
        // A failed pair carries only its failure record, with no figures and no difference
        // picture.
        if (!result.Error.empty()) {
            pair.Json = FormatFailure(pair.Name, result.Error);
            return pair;
        }
        SetPairFigures(pair, result.Stats);
        // The difference file is linked only when some pixel differs.
        if (pair.Differing > 0) pair.Difference = marks;
        return pair;
    }

    void Report(const TPieceResult& result) {
        // One lock keeps each variant's stats line, warning and progress update together.
        const std::lock_guard<std::mutex> hold(FOutLock);
        const std::string& name = result.Variant;
        if (!result.Error.empty()) {
            // In JSON mode a failure is also written to standard output, so each variant has a
            // record there.
            if (FOptions.Stats == TStatsFormat::sfJson)
                std::fprintf(StdOut(), "%s\n", FormatFailure(name, result.Error).c_str());
            FProgress.PairDone(name, TPairOutcome::poFailed, result.Error);
            return;
        }
        if (FOptions.Stats != TStatsFormat::sfNone)
            std::fprintf(StdOut(), "%s\n", FormatStats(result.Stats, FOptions.Stats, name).c_str());
        // Standard output is flushed before standard error is written, so the two streams keep
        // their order when they share a console.
        std::fflush(stdout);
        const std::string warning = CollisionWarning(result.Stats);
        if (!warning.empty()) std::fprintf(StdErr(), "%s: %s\n", name.c_str(), warning.c_str());
        const std::uint64_t differing = result.Stats.Differing();
        FProgress.PairDone(name, differing ? TPairOutcome::poDiffering : TPairOutcome::poIdentical,
                           differing ? DifferingText(result.Stats) : "");
    }

    const TOptions& FOptions;
    TPictureSource& FSource;
    const TBitmap& FBase;
    const std::vector<std::uint8_t>& FBaseAlpha;
    TReport* FReport;
    TSetLayers& FLayers;
    const std::vector<std::string> FOutputs;
    std::vector<TPieceResult> FResults;
    TBatchProgress FProgress;
    TInterruptWatch FWatch;
    std::atomic<std::size_t> FNext{0};
    std::mutex FOutLock;
};

// Only an interrupt leaves slots unstarted, because a worker marks every index it takes.
std::size_t NotStarted(const std::vector<TPieceResult>& results) {
    return static_cast<std::size_t>(
        std::count_if(results.begin(), results.end(), [](const TPieceResult& r) { return !r.Started; }));
}

int ExitStatus(const TOptions& options, const std::vector<TPieceResult>& results) {
    std::size_t failed = 0, differing = 0, failing = 0;
    for (const TPieceResult& r : results) {
        // A failed variant counts only as failed. The differing and failing counts include started
        // variants without an error.
        failed += !r.Error.empty();
        differing += r.Started && r.Error.empty() && r.Stats.Differing() > 0;
        failing += r.Started && r.Error.empty() && r.Stats.Fails();
    }
    const std::size_t skipped = NotStarted(results);
    std::fprintf(StdErr(), "variants: %zu, identical: %zu, differing: %zu, failed: %zu\n", results.size(),
                 results.size() - skipped - failed - differing, differing, failed);
    // The differing variants whose Fails() is false are reported as within budget.
    if (options.Budget.Given()) std::fprintf(StdErr(), "within budget: %zu\n", differing - failing);
    if (skipped > 0) std::fprintf(StdErr(), "interrupted: %zu variants not compared\n", skipped);
    // Failures or skipped variants give 1. Otherwise --fail-on-difference gives 3 when some pair
    // fails, and every other case gives 0.
    if (failed > 0 || skipped > 0) return 1;
    return options.FailOnDifference && failing > 0 ? 3 : 0;
}

// The layered file and the atlas, of a set whose every variant ran (those
// that failed have no layer). False when they cannot be written.
bool WriteLayers(TSetLayers& layers, const std::vector<TPieceResult>& results) {
    if (!layers.Wanted()) return true;
    // An interrupted set writes neither file, because frames would be missing. Failed variants
    // alone do not stop the files.
    if (NotStarted(results) > 0) {
        std::fprintf(StdErr(),
                     "quirn-extract: variants were left out: the layered file and the atlas are not written\n");
        return false;
    }
    return layers.Write();
}

// The report's page, made before any variant is compared so that a report
// that cannot be written stops the run at once.
std::unique_ptr<TReport> PrepareReport(const TOptions& options, TPictureSource& source) {
    if (!KeepsReport(options)) return nullptr;
    ProbeCiFiles(options);
    return std::make_unique<TReport>(
        options.Report, SetFiles(options).All(),
        [&source](const std::string& file, TBitmap& picture) { source.LoadPicture("picture", file, picture); });
}

}  // namespace

int RunSet(const TOptions& options, TPictureSource& source, std::vector<TPieceResult>* results) {
    // A refusal returns 2 before any picture is read or any folder is created.
    if (const std::string refusal = SetRefusal(options); !refusal.empty()) {
        std::fprintf(StdErr(), "quirn-extract: %s\n", refusal.c_str());
        return 2;
    }
    const std::string started = UtcNow();
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<TReport> report = PrepareReport(options, source);
    TBitmap base;
    std::vector<std::uint8_t> baseAlpha;
    // The base is loaded as picture 2, and its alpha is read only with --alpha.
    source.LoadPicture(2, options.Pieces.Base, base, options.Pieces.Alpha ? &baseAlpha : nullptr);
    if (const std::string refusal = LayerSizeRefusal(options, base); !refusal.empty()) {
        std::fprintf(StdErr(), "quirn-extract: %s\n", refusal.c_str());
        return 2;
    }
    // The output folder is created only after the base has loaded and fits.
    if (!ForceDirectories(options.Pieces.OutDir)) throw Exception("cannot create the folder " + options.Pieces.OutDir);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // This is --jobs when given, otherwise one per core, but never more than there are variants.
    const std::size_t jobs =
        std::min<std::size_t>(options.Jobs > 0 ? static_cast<std::size_t>(options.Jobs) : cores, options.Files.size());
    // The jobs share the cores, as the pairs of a batch do.
    TSetLayers layers(options, base, baseAlpha);
    TSetRun run(options, source, base, baseAlpha, report.get(), layers);
    // Each job gets an equal share of the cores, at least one. For example, 16 cores and 3 jobs
    // give 5 threads each.
    run.Run(jobs, static_cast<unsigned>(std::max<std::size_t>(1, cores / jobs)));
    const bool gathered = WriteLayers(layers, run.Results());
    int status = ExitStatus(options, run.Results());
    // A failure to write the layered file or atlas turns an otherwise successful status into 1.
    if (!gathered) status = 1;
    // The report is written even after an interrupt, together with the number of variants left
    // out.
    if (report) WriteReport(*report, RunFacts(options, started, start, NotStarted(run.Results())), options);
    // The results are moved to the caller only after everything that reads them has run.
    if (results) *results = std::move(run.Results());
    return status;
}

}  // namespace quirn
