// The command line of quirn-extract: what it asks for, and the help text.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/PieceOptions.h"
#include "cli/VisualOptions.h"

namespace quirn {

enum class TStatsFormat { sfNone, sfText, sfJson };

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

// Reads the arguments after the program name. Options come in any order,
// among the file names; "--" ends them. Raises EUsageError.
TOptions ParseArguments(const std::vector<std::string>& args);

extern const char kUsage[];

}  // namespace quirn
