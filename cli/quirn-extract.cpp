// quirn-extract: the window's comparison for scripts. Loads two pictures
// the way the window does, compares them, and writes the extraction as a PNG
// with the background colour marked transparent; or does so for every pair
// of two folder trees.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Options.h"
#include "cli/OutputGuard.h"
#include "cli/PairRun.h"
#include "cli/SetRun.h"
#include "platform/HugePages.h"
#include "platform/process/Console.h"
#include "platform/SysUtils.h"

using namespace quirn;

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;
constexpr int kDiffer = 3;

// Plug-ins: with isolation all in a plug-in host; every in-process call,
// and a plug-in host's decode, limited to the timeout; its other calls to 5 s.
TPlugInHosting Hosting(const TOptions& options) {
    const std::chrono::seconds limit(options.PluginTimeout);
    SetInProcessCallLimit(limit);
    TPlugInHosting hosting;
    hosting.Isolate = options.IsolatePlugins;
    hosting.Limits.Info = std::min<std::chrono::milliseconds>(hosting.Limits.Info, limit);
    hosting.Limits.Picture = limit;
    return hosting;
}

// One line per plug-in: description, patterns, and where it runs.
int ListPlugIns(const std::string& folder, const TPlugInHosting& hosting) {
    TPictureSource source(folder, true, hosting);
    for (const auto& plug : source.PlugIns().PicPlugs()) {
        const std::string where = plug->RunsIn().empty() ? "in-process" : plug->RunsIn() + " host process";
        std::fprintf(StdOut(), "%s\t%s\t%s\n", plug->PlugInName.c_str(), plug->Pattern.c_str(), where.c_str());
    }
    std::fprintf(StdOut(), "%s\n", source.PlugIns().PFilter().c_str());
    return 0;
}

int ExtractOne(const TOptions& options, TPictureSource& source) {
    const TPairStats stats =
        ExtractPair(options.Files[0], options.Files[1], options.Files[2], options, source, 0, options.Visual.DiffImage);
    if (options.Stats != TStatsFormat::sfNone)
        std::fprintf(StdOut(), "%s\n", FormatStats(stats, options.Stats).c_str());
    if (const std::string warning = CollisionWarning(stats); !warning.empty())
        std::fprintf(StdErr(), "%s\n", warning.c_str());
    return options.FailOnDifference && stats.Fails() ? kDiffer : 0;
}

int RunCommand(const std::vector<std::string>& args) {
    TOptions options;
    try {
        options = ParseArguments(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    } catch (const EUsageError& e) {
        std::fprintf(StdErr(), "quirn-extract: %s\n%s", e.what(), kUsage);
        return kUsageError;
    }
    if (options.Help) {
        std::fputs(kUsage, StdOut());
        return 0;
    }
    if (options.Version) {
        std::fprintf(StdOut(), "quirn-extract %s\n", QUIRN_VERSION);
        return 0;
    }
    // A plug-in that ends the process must not leave a success behind.
    GuardProcessExitDuringPlugInCalls();
    try {
        const TPlugInHosting hosting = Hosting(options);
        if (!options.ListPlugins.empty()) return ListPlugIns(options.ListPlugins, hosting);
        if (!options.Batch && options.Pieces.Base.empty())
            RefuseOutputsReplacingInputs({options.Files[0], options.Files[1], options.Visual.Mask},
                                         {options.Files[2], options.Visual.DiffImage});
        const bool given = !options.Plugins.empty();
        TPictureSource source(given ? options.Plugins : ExtractFilePath(ExeFileName()) + "plugins", given, hosting);
        if (!options.Pieces.Base.empty()) return RunSet(options, source);
        return options.Batch ? RunBatch(options, source) : ExtractOne(options, source);
    } catch (const EUsageError& e) {
        std::fprintf(StdErr(), "quirn-extract: %s\n", e.what());
        return kUsageError;
    } catch (const std::exception& e) {
        std::fprintf(StdErr(), "%s\n", e.what());
        return kFailure;
    }
}

// The command on the program's own standard streams: no plug-in can print
// into its output, and output that does not arrive is a failure.
int Run(const std::vector<std::string>& args) {
    ReturnLargeBlocksOnFree();
    if (!TakeStandardStreams()) {
        std::fprintf(StdErr(), "quirn-extract: standard output or standard error is missing or closed\n");
        return kFailure;
    }
    const int status = RunCommand(args);
    std::string cause;
    if (!StdOutDelivered(cause)) {
        std::fprintf(StdErr(), "quirn-extract: cannot write to standard output: %s\n", cause.c_str());
        return kFailure;
    }
    return status;
}

}  // namespace

#ifdef _WIN32
#include <windows.h>

#include "platform/Text.h"

// Arguments arrive as UTF-16 and messages leave as UTF-8.
int wmain(int argc, wchar_t** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(WideToUtf8(argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv, argv + argc)); }
#endif
