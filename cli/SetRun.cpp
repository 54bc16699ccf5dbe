#include "cli/SetRun.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "cli/Extraction.h"
#include "cli/PairRun.h"
#include "cli/Progress.h"
#include "platform/Console.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

// A file name as the file system tells names apart: the full path, and
// without regard to case on Windows.
std::string SameFileKey(const std::string& fileName) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::u8path(fileName);
    std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
    if (error) full = std::filesystem::absolute(path, error).lexically_normal();
    const std::u8string text = full.u8string();
    const std::string key(text.begin(), text.end());
#ifdef _WIN32
    return LowerCase(key);
#else
    return key;
#endif
}

std::string SizeText(const TBitmap& picture) {
    return std::to_string(picture.Width()) + " × " + std::to_string(picture.Height());
}

}  // namespace

std::vector<std::string> SetOutputs(const TOptions& options) {
    std::vector<std::string> outputs;
    for (const std::string& variant : options.Files)
        outputs.push_back(IncludeTrailingPathDelimiter(options.Pieces.OutDir) +
                          ChangeFileExt(ExtractFileName(variant), ".png"));
    return outputs;
}

std::string SetRefusal(const TOptions& options) {
    const std::vector<std::string> outputs = SetOutputs(options);
    std::map<std::string, std::string> inputs{{SameFileKey(options.Pieces.Base), options.Pieces.Base}};
    for (const std::string& variant : options.Files) inputs.emplace(SameFileKey(variant), variant);
    std::map<std::string, std::size_t> written;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string key = SameFileKey(outputs[i]);
        if (const auto input = inputs.find(key); input != inputs.end())
            return "the output " + outputs[i] + " would replace the input " + input->second;
        if (const auto [at, fresh] = written.emplace(key, i); !fresh)
            return options.Files[at->second] + " and " + options.Files[i] + " would both write " + outputs[i];
    }
    return "";
}

namespace {

class TSetRun {
public:
    TSetRun(const TOptions& options, TPictureSource& source, const TBitmap& base,
            const std::vector<std::uint8_t>& baseAlpha)
        : FOptions(options),
          FSource(source),
          FBase(base),
          FBaseAlpha(baseAlpha),
          FOutputs(SetOutputs(options)),
          FResults(options.Files.size()),
          FProgress(StdErr(), options.Files.size(), StdErrIsTerminal()) {}

    void Run(std::size_t jobs, unsigned threads) {
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < jobs; ++i)
            workers.emplace_back([this, threads] {
                for (std::size_t next; (next = FNext++) < FResults.size();) RunVariant(next, threads);
            });
        for (auto& worker : workers) worker.join();
        FProgress.Finish();
    }
    std::vector<TPieceResult>& Results() { return FResults; }

private:
    void RunVariant(std::size_t i, unsigned threads) {
        TPieceResult& result = FResults[i];
        result.Variant = FOptions.Files[i];
        try {
            TBitmap picture;
            std::vector<std::uint8_t> variantAlpha;
            const TAlphaPlanes alpha{variantAlpha, FBaseAlpha};
            const bool withAlpha = FOptions.Pieces.Alpha;
            FSource.LoadPicture(1, result.Variant, picture, withAlpha ? &variantAlpha : nullptr);
            if (picture.Width() != FBase.Width() || picture.Height() != FBase.Height())
                throw Exception(std::string(CompareMessage(TCompareResult::crSizeMismatch)) + "\n" + result.Variant +
                                ": " + SizeText(picture) + " against " + SizeText(FBase) + " (" + FOptions.Pieces.Base +
                                ")");
            const TExtraction extraction =
                BuildExtraction(picture, FBase, FOptions, FSource, threads, {}, withAlpha ? &alpha : nullptr);
            WriteExtraction(picture, extraction, FOutputs[i], FOptions, threads);
            result.Stats = extraction.Stats;
            if (!extraction.Nothing) result.Output = FOutputs[i];
        } catch (const std::exception& e) {
            result.Error = e.what();
        }
        Report(result);
    }

    void Report(const TPieceResult& result) {
        const std::lock_guard<std::mutex> hold(FOutLock);
        const std::string& name = result.Variant;
        if (!result.Error.empty()) {
            if (FOptions.Stats == TStatsFormat::sfJson)
                std::fprintf(StdOut(), "%s\n", FormatFailure(name, result.Error).c_str());
            FProgress.PairDone(name, TPairOutcome::poFailed, result.Error);
            return;
        }
        if (FOptions.Stats != TStatsFormat::sfNone)
            std::fprintf(StdOut(), "%s\n", FormatStats(result.Stats, FOptions.Stats, name).c_str());
        std::fflush(stdout);
        const std::string warning = CollisionWarning(result.Stats);
        if (!warning.empty()) std::fprintf(StdErr(), "%s: %s\n", name.c_str(), warning.c_str());
        const std::uint64_t differing = result.Stats.Differing();
        FProgress.PairDone(name, differing ? TPairOutcome::poDiffering : TPairOutcome::poIdentical,
                           differing ? std::to_string(differing) + " pixels differ" : "");
    }

    const TOptions& FOptions;
    TPictureSource& FSource;
    const TBitmap& FBase;
    const std::vector<std::uint8_t>& FBaseAlpha;
    const std::vector<std::string> FOutputs;
    std::vector<TPieceResult> FResults;
    TBatchProgress FProgress;
    std::atomic<std::size_t> FNext{0};
    std::mutex FOutLock;
};

int ExitStatus(const TOptions& options, const std::vector<TPieceResult>& results) {
    std::size_t failed = 0, differing = 0;
    for (const TPieceResult& r : results) {
        failed += !r.Error.empty();
        differing += r.Error.empty() && r.Stats.Differing() > 0;
    }
    std::fprintf(StdErr(), "variants: %zu, identical: %zu, differing: %zu, failed: %zu\n", results.size(),
                 results.size() - failed - differing, differing, failed);
    if (failed > 0) return 1;
    return options.FailOnDifference && differing > 0 ? 3 : 0;
}

}  // namespace

int RunSet(const TOptions& options, TPictureSource& source, std::vector<TPieceResult>* results) {
    if (const std::string refusal = SetRefusal(options); !refusal.empty()) {
        std::fprintf(StdErr(), "quirn-extract: %s\n", refusal.c_str());
        return 2;
    }
    TBitmap base;
    std::vector<std::uint8_t> baseAlpha;
    source.LoadPicture(2, options.Pieces.Base, base, options.Pieces.Alpha ? &baseAlpha : nullptr);
    if (!ForceDirectories(options.Pieces.OutDir)) throw Exception("cannot create the folder " + options.Pieces.OutDir);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs =
        std::min<std::size_t>(options.Jobs > 0 ? static_cast<std::size_t>(options.Jobs) : cores, options.Files.size());
    // The jobs share the cores, as the pairs of a batch do.
    TSetRun run(options, source, base, baseAlpha);
    run.Run(jobs, static_cast<unsigned>(std::max<std::size_t>(1, cores / jobs)));
    const int status = ExitStatus(options, run.Results());
    if (results) *results = std::move(run.Results());
    return status;
}

}  // namespace quirn
