// The progress of a batch on standard error: on a terminal a bar redrawn in
// place (pairs done of all, time elapsed, an estimate of the time left) with
// failures printed above it; otherwise one plain line per pair, for logs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

namespace quirn {

enum class TPairOutcome { poIdentical, poDiffering, poFailed };

class TBatchProgress {
public:
    TBatchProgress(std::FILE* out, std::size_t total, bool terminal);

    // Called by any worker when a pair ends; detail says how it differs or
    // why it failed.
    void PairDone(const std::string& file, TPairOutcome outcome, const std::string& detail);
    // Ends the bar's line, before the summary.
    void Finish();

private:
    std::FILE* FOut;
    std::size_t FTotal;
    std::size_t FDone = 0;
    bool FTerminal;
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
    std::mutex FLock;
};

// The bar for done of total pairs after elapsed seconds, padded to a fixed
// width so that a shorter line covers a longer one.
std::string ProgressBar(std::size_t done, std::size_t total, double elapsed);

// The plain line for one pair: "[done/total] outcome file[: detail]".
std::string PairLine(std::size_t done, std::size_t total, const std::string& file, TPairOutcome outcome,
                     const std::string& detail);

// Seconds as m:ss, or h:mm:ss from an hour on.
std::string Duration(double seconds);

}  // namespace quirn
