// The command line of quirn-extract: what it asks for, and the help text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/PieceOptions.h"
#include "cli/VisualOptions.h"

namespace quirn {

enum class TStatsFormat { sfNone, sfText, sfJson };

// How much a pair may differ and still pass (--max-differing,
// --max-differing-percent): within every limit given.
struct TBudget {
    std::int64_t MaxDiffering = -1;  // pixels; -1: no limit
    double MaxPercent = -1;          // of the picture's pixels; -1: no limit
    bool Given() const { return MaxDiffering >= 0 || MaxPercent >= 0; }
    bool Holds(std::uint64_t differing, std::uint64_t pixels) const;
};

struct TOptions {
    bool Help = false;
    bool Version = false;
    bool Reverse = false;
    std::string Background = "clWhite";
    std::string Plugins;      // empty: the plugins folder beside the program
    std::string ListPlugins;  // --list-plugins DIR
    int Tolerance = 0;
    bool ToleranceGiven = false;
    TStatsFormat Stats = TStatsFormat::sfNone;
    bool FailOnDifference = false;
    TBudget Budget;
    bool Batch = false;
    int Jobs = 0;         // 0: one per core
    std::string Report;   // --report FILE.html; empty: none
    std::string JUnit;    // --junit FILE.xml; empty: none
    std::string Summary;  // --summary FILE.md; empty: none
    TVisualOptions Visual;
    TPieceOptions Pieces;
    // Compression of the output: --level N (9, the window's), --smallest.
    int Level = 9;
    bool Smallest = false;
    // Plug-ins: all in a plug-in host process, and the time limit of each call.
    bool IsolatePlugins = false;
    int PluginTimeout = 60;  // seconds
    // PICTURE1 PICTURE2 OUTPUT.png, with --batch DIR1 DIR2 OUTDIR, with
    // --base the variants.
    std::vector<std::string> Files;
};

// A command line that does not parse; the message says why.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a number of digits and at most one ".", nothing else (no sign, no
// exponent, no spaces); false when text is not one.
bool PlainDecimal(const std::string& text, double& value);

// Reads the arguments after the program name. Options come in any order,
// among the file names; "--" ends them. Raises EUsageError.
TOptions ParseArguments(const std::vector<std::string>& args);

extern const char kUsage[];

}  // namespace quirn
