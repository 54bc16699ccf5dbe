/*
 * Formats a batch's progress and prints it as workers report pairs. ProgressBar, PairLine and
 * Duration build the text, and TBatchProgress writes it. On a terminal each update starts with a
 * carriage return, so the bar is rewritten on one line; a failure overwrites the bar, ends with a
 * newline, and the bar is redrawn below it. Elsewhere each pair gets one line. A mutex serialises
 * the count and all writes.
 */
#include "cli/Progress.h"

namespace quirn {

namespace {

constexpr std::size_t kBarCells = 30;
constexpr std::size_t kLineWidth = 79;

const char* OutcomeName(TPairOutcome outcome) {
    switch (outcome) {
        case TPairOutcome::poIdentical: return "identical";
        case TPairOutcome::poDiffering: return "differs";
        case TPairOutcome::poFailed: break;
    }
    // This is reached for poFailed and for any value outside the listed cases.
    return "failed";
}

std::string Padded(std::string line) {
    if (line.size() < kLineWidth) line.append(kLineWidth - line.size(), ' ');
    return line;
}

}  // namespace

std::string Duration(double seconds) {
    // Rounds to the nearest second, and zero or negative gives 0. For example, 59.6 becomes 60 and
    // prints 1:00, and 3725 prints 1:02:05.
    const long whole = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    char text[32];
    if (whole >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

std::string ProgressBar(std::size_t done, std::size_t total, double elapsed) {
    // With no pairs the bar is drawn full. For example, 7 of 20 fills 7*30/20 = 10 cells.
    const std::size_t filled = total ? done * kBarCells / total : kBarCells;
    std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "] " +
                       std::to_string(done) + "/" + std::to_string(total) + "  " + Duration(elapsed) + " elapsed";
    // The estimate assumes each remaining pair takes the average so far: 4 of 10 done in 20 s
    // gives 20/4*6 = 30 s left. Nothing is estimated at the start or at the end.
    if (done > 0 && done < total)
        line +=
            ", about " + Duration(elapsed / static_cast<double>(done) * static_cast<double>(total - done)) + " left";
    return Padded(line);
}

std::string PairLine(std::size_t done, std::size_t total, const std::string& file, TPairOutcome outcome,
                     const std::string& detail) {
    std::string line =
        "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + OutcomeName(outcome) + " " + file;
    if (!detail.empty()) line += ": " + detail;
    return line;
}

TBatchProgress::TBatchProgress(std::FILE* out, std::size_t total, bool terminal)
    : FOut(out),
      FTotal(total),
      FTerminal(terminal) {
    if (FTerminal) std::fprintf(FOut, "\r%s", ProgressBar(0, FTotal, 0).c_str());
}

void TBatchProgress::PairDone(const std::string& file, TPairOutcome outcome, const std::string& detail) {
    const std::lock_guard<std::mutex> hold(FLock);
    ++FDone;
    const std::string line = PairLine(FDone, FTotal, file, outcome, detail);
    if (!FTerminal) {
        std::fprintf(FOut, "%s\n", line.c_str());
    } else {
        // Failures stay on the screen above the bar; the rest only move it.
        if (outcome == TPairOutcome::poFailed) std::fprintf(FOut, "\r%s\n", Padded(line).c_str());
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
        std::fprintf(FOut, "\r%s", ProgressBar(FDone, FTotal, elapsed).c_str());
    }
    std::fflush(FOut);
}

void TBatchProgress::Finish() {
    const std::lock_guard<std::mutex> hold(FLock);
    if (FTerminal) std::fprintf(FOut, "\n");
    std::fflush(FOut);
}

}  // namespace quirn
