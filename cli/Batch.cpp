/*
 * Runs batch mode: checks both input folders, matches the pictures of the two trees by relative
 * name, refuses outputs that would replace inputs, and prepares the report before any comparison.
 * Worker threads then claim pair indices from one shared atomic counter, extract each pair, count
 * the outcome in atomic tallies and print stats lines under one mutex. After every worker has
 * joined, the summary goes to standard error, the report is written, and the exit status follows
 * from the tallies and the one-sided files.
 */
#include "cli/Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <set>
#include <thread>

#include "cli/BatchReport.h"
#include "cli/CiFiles.h"
#include "cli/InterruptWatch.h"
#include "cli/OutputGuard.h"
#include "cli/PairList.h"
#include "cli/PairRun.h"
#include "cli/Progress.h"
#include "platform/process/Console.h"
#include "platform/SysUtils.h"
#include "report/Report.h"

namespace quirn {

namespace {

// Atomic because every worker thread counts into the same tally. Done adds only the three outcome
// counters, so after an interrupt the pairs never started are Pairs.size() minus Done().
struct TTally {
    std::atomic<std::size_t> Identical{0}, Differing{0}, Failed{0};
    // Pairs whose kept pixels include the background colour: told once, at
    // the end, as a batch of similar pages would repeat it for every pair.
    std::atomic<std::size_t> KeepBackground{0};
    // RunBatch counts a difference for the exit status only when Differing exceeds this count.
    std::atomic<std::size_t> WithinBudget{0};  // of the differing ones
    std::size_t Done() const { return Identical + Differing + Failed; }
};

// Two pictures that would be written to one output (a.bmp and a.png): the
// later one fails rather than overwrite the earlier.
std::vector<std::string> OutputClashes(const std::vector<std::string>& pairs, const std::string& outFolder) {
    // One entry per pair, in the same order; an empty entry means the pair has its own output.
    // With "a.bmp" then "a.png", the first insert succeeds and only the second gets a message.
    std::vector<std::string> clashes(pairs.size());
    std::set<std::string> taken;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (!taken.insert(OutputName(outFolder, pairs[i])).second)
            clashes[i] = OutputName(outFolder, pairs[i]) + " is the output of another picture of the same name";
    return clashes;
}

// Shared by all workers: the options, list and clashes are only read, while the next index, the
// tally and the output lock are changed under atomics or the mutex.
class TBatchRun {
public:
    // The clashes are found once, before any thread starts, so the workers only read them;
    // Files[2] is the output folder.
    TBatchRun(const TOptions& options, TPictureSource& source, const TPairList& list, TReport* report)
        : FOptions(options),
          FSource(source),
          FList(list),
          FReport(report),
          FClashes(OutputClashes(list.Pairs, options.Files[2])),
          FProgress(StdErr(), list.Pairs.size(), StdErrIsTerminal()) {}

    // Runs the pairs on jobs threads, each pair keeping pairThreads busy.
    void Run(std::size_t jobs, unsigned pairThreads) {
        // Set before the threads are made, so every worker sees it without a lock.
        FPairThreads = pairThreads;
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < jobs; ++i) workers.emplace_back([this] { Work(); });
        for (auto& worker : workers) worker.join();
        // Called only after every worker has joined, so no pair reports progress after it.
        FProgress.Finish();
    }
    const TTally& Tally() const { return FTally; }
    bool Interrupted() const { return FWatch.Interrupted(); }

private:
    void Work() {
        for (;;) {
            // The interrupt is checked only between pairs: a pair already started runs to its end,
            // and the unclaimed pairs count as not compared.
            if (FWatch.Interrupted()) return;
            // The atomic increment hands each index to exactly one worker; a worker that draws
            // past the end stops, so the counter may overshoot by up to the number of jobs.
            const std::size_t i = FNext++;
            if (i >= FList.Pairs.size()) return;
            RunPair(i);
        }
    }

    // Makes one record for every pair, on success and failure alike, and hands it to the report at
    // its list index, so the report's order follows the list and not the order in which pairs
    // finish.
    void RunPair(std::size_t i) {
        const std::string& file = FList.Pairs[i];
        TReportPair record;
        record.Name = file;
        record.Picture1 = IncludeTrailingPathDelimiter(FOptions.Files[0]) + file;
        record.Picture2 = IncludeTrailingPathDelimiter(FOptions.Files[1]) + file;
        try {
            // A clash goes through the same failure path as any other error, before any folder is
            // made for the output.
            if (!FClashes[i].empty()) throw Exception(FClashes[i]);
            record.Output = OutputName(FOptions.Files[2], file);
            ForceDirectories(ExtractFilePath(record.Output));
            const std::string diff = DiffImageName(file);
            // The report's name is passed even to pairs that turn out identical; the record keeps
            // it only when pixels differ.
            const std::string reportDiff = FReport ? FReport->DifferenceFile(i) : "";
            const TPairStats stats = ExtractPair(record.Picture1, record.Picture2, record.Output, FOptions, FSource,
                                                 FPairThreads, diff, reportDiff);
            SetPairFigures(record, stats);
            if (record.Differing > 0) record.Difference = reportDiff;
            Report(file, stats);
        } catch (const std::exception& e) {
            // A failed pair's message becomes both its error and its JSON line; that line reaches
            // standard output only with --stats=json.
            ++FTally.Failed;
            record.Error = e.what();
            record.Json = FormatFailure(file, e.what());
            if (FOptions.Stats == TStatsFormat::sfJson) Print(record.Json);
            FProgress.PairDone(file, TPairOutcome::poFailed, e.what());
        }
        if (FReport) FReport->AddPair(i, std::move(record));
    }

    // With --diff-image DIR, the pair's difference picture in a tree of its own.
    std::string DiffImageName(const std::string& file) const {
        // An empty name tells ExtractPair to write no difference picture.
        if (FOptions.Visual.DiffImage.empty()) return "";
        const std::string name = OutputName(FOptions.Visual.DiffImage, file);
        ForceDirectories(ExtractFilePath(name));
        return name;
    }

    // A pair with no differing pixels counts as identical; any pair whose kept pixels collide with
    // the background is counted besides, whatever its outcome.
    void Report(const std::string& file, const TPairStats& stats) {
        if (FOptions.Stats != TStatsFormat::sfNone) Print(FormatStats(stats, FOptions.Stats, file));
        if (stats.Collisions > 0) ++FTally.KeepBackground;
        if (stats.WithinBudget) ++FTally.WithinBudget;
        if (stats.Differing() == 0) {
            ++FTally.Identical;
            FProgress.PairDone(file, TPairOutcome::poIdentical, "");
        } else {
            ++FTally.Differing;
            FProgress.PairDone(file, TPairOutcome::poDiffering, DifferingText(stats));
        }
    }

    // The lock keeps lines from several workers from mixing, and the flush makes each line appear
    // as soon as its pair ends.
    void Print(const std::string& line) {
        const std::lock_guard<std::mutex> hold(FOutLock);
        std::fprintf(StdOut(), "%s\n", line.c_str());
        std::fflush(StdOut());
    }

    const TOptions& FOptions;
    TPictureSource& FSource;
    const TPairList& FList;
    TReport* FReport;
    const std::vector<std::string> FClashes;
    TBatchProgress FProgress;
    TInterruptWatch FWatch;
    TTally FTally;
    std::atomic<std::size_t> FNext{0};
    unsigned FPairThreads = 0;
    std::mutex FOutLock;
};

// Writes the counts to standard error, then lists each one-sided file under the folder it came
// from.
void PrintSummary(const TOptions& options, const TPairList& list, const TBatchRun& run) {
    const TTally& t = run.Tally();
    std::fprintf(StdErr(), "pairs: %zu, identical: %zu, differing: %zu, failed: %zu, on one side only: %zu\n",
                 list.Pairs.size(), t.Identical.load(), t.Differing.load(), t.Failed.load(),
                 list.OnlyFirst.size() + list.OnlySecond.size());
    for (const auto& file : list.OnlyFirst)
        std::fprintf(StdErr(), "only in %s: %s\n", options.Files[0].c_str(), file.c_str());
    for (const auto& file : list.OnlySecond)
        std::fprintf(StdErr(), "only in %s: %s\n", options.Files[1].c_str(), file.c_str());
    if (options.Budget.Given()) std::fprintf(StdErr(), "within budget: %zu\n", t.WithinBudget.load());
    // Reads the atomic once, so the count and its singular or plural wording agree.
    if (const std::size_t keep = t.KeepBackground; keep > 0)
        std::fprintf(StdErr(), "%zu %s pixels of the background colour; see --background auto\n", keep,
                     keep == 1 ? "pair keeps" : "pairs keep");
    // For example, 100 pairs with 40 done leaves 60 not compared.
    if (run.Interrupted())
        std::fprintf(StdErr(), "interrupted: %zu pairs not compared\n", list.Pairs.size() - t.Done());
}

// The report's page, made before any pair is compared so that a report
// that cannot be written stops the run at once.
std::unique_ptr<TReport> PrepareReport(const TOptions& options, const TPairList& list, TPictureSource& source) {
    // Without a page, a JUnit file or a summary there is no report, and RunBatch skips
    // WriteReport.
    if (!KeepsReport(options)) return nullptr;
    // The CI files are checked before the report is built, so a bad --junit or --summary name also
    // stops the run before any pair.
    ProbeCiFiles(options);
    auto report = std::make_unique<TReport>(
        options.Report, BatchFiles(options, list).All(),
        [&source](const std::string& file, TBitmap& picture) { source.LoadPicture("picture", file, picture); });
    // These JSON lines match the ones RunBatch prints for one-sided files with --stats=json.
    for (const auto& file : list.OnlyFirst)
        report->AddOneSided({file, 1, "{\"file\":" + JsonString(file) + ",\"only_in\":1}"});
    for (const auto& file : list.OnlySecond)
        report->AddOneSided({file, 2, "{\"file\":" + JsonString(file) + ",\"only_in\":2}"});
    return report;
}

}  // namespace

int RunBatch(const TOptions& options, TPictureSource& source) {
    // Wall-clock time for the page; the steady clock measures how long the run took.
    const std::string started = UtcNow();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2; ++i)
        if (!DirectoryExists(options.Files[i])) throw Exception("folder not found: " + options.Files[i]);
    const TPairList list =
        MatchFolders(IncludeTrailingPathDelimiter(options.Files[0]), IncludeTrailingPathDelimiter(options.Files[1]),
                     [&](const std::string& name) { return source.IsPicture(name); });
    // Checked before the report, the output folder or any pair is made, so nothing is written when
    // an output would replace an input.
    RefuseOutputsReplacingInputs(BatchFiles(options, list));
    const std::unique_ptr<TReport> report = PrepareReport(options, list, source);
    if (!ForceDirectories(options.Files[2])) throw Exception("cannot create the folder " + options.Files[2]);
    if (options.Stats == TStatsFormat::sfJson) {
        for (const auto& file : list.OnlyFirst)
            std::fprintf(StdOut(), "{\"file\":%s,\"only_in\":1}\n", JsonString(file).c_str());
        for (const auto& file : list.OnlySecond)
            std::fprintf(StdOut(), "{\"file\":%s,\"only_in\":2}\n", JsonString(file).c_str());
    }
    // hardware_concurrency may return 0, so at least one core is assumed.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // The job count is --jobs when positive, else one per core, and never more than the pairs (at
    // least 1). With 8 cores, no --jobs and 3 pairs: 3 jobs.
    const std::size_t jobs = std::min<std::size_t>(options.Jobs > 0 ? static_cast<std::size_t>(options.Jobs) : cores,
                                                   std::max<std::size_t>(list.Pairs.size(), 1));
    // The jobs share the cores: with a job per core, each pair decodes and
    // compresses on its own job's thread, and no threads compete.
    const auto pairThreads = static_cast<unsigned>(std::max<std::size_t>(1, cores / jobs));
    TBatchRun run(options, source, list, report.get());
    run.Run(jobs, pairThreads);
    PrintSummary(options, list, run);
    if (report)
        WriteReport(*report, RunFacts(options, started, start, list.Pairs.size() - run.Tally().Done()), options);
    const TTally& t = run.Tally();
    // Failure or interrupt wins over any difference.
    if (t.Failed > 0 || run.Interrupted()) return 1;
    // A differing pair within budget is not a difference: 5 differing with 5 within budget and no
    // one-sided file gives false.
    const bool anyDifference = t.Differing > t.WithinBudget || !list.OnlyFirst.empty() || !list.OnlySecond.empty();
    return options.FailOnDifference && anyDifference ? 3 : 0;
}

}  // namespace quirn
