// What a report shows: one plain record per pair of a run, and the run's
// own facts. The runs that compare pictures fill these; the report knows
// nothing of how the pairs were found or compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quirn {

// The box an output was cut to, in picture 1's pixels.
struct TCropBox {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

struct TReportPair {
    std::string Name;                // as the user knows the pair: its relative path or file name
    std::string Picture1, Picture2;  // the files compared
    std::string Output;              // the extraction written; empty: none
    std::string Difference;          // the difference picture written for the pair; empty: none
    int Width = 0, Height = 0;
    std::uint64_t Differing = 0;  // pixels that differ after the options
    bool WithinBudget = false;    // differs, but passes: no more than the budget allows
    std::optional<TCropBox> Crop;
    std::string Error;  // why the pair failed; empty: it did not
    std::string Json;   // the pair's line of --stats=json

    bool Failed() const { return !Error.empty(); }
    bool Differs() const { return !Failed() && Differing > 0; }
    // The share of differing pixels, 0 to 1.
    double Share() const {
        const double pixels = static_cast<double>(Width) * static_cast<double>(Height);
        return pixels > 0 ? static_cast<double>(Differing) / pixels : 0.0;
    }
};

// A picture of one tree with no counterpart in the other.
struct TOneSided {
    std::string Name;
    int Side = 1;      // the tree it is in: 1 or 2
    std::string Json;  // its line of --stats=json
};

// One option of the run as the page shows it and the JSON names it.
struct TReportOption {
    std::string Key;    // in the JSON twin: "mode", "background", ...
    std::string Label;  // on the page
    std::string Value;
};

struct TReportRun {
    std::vector<TReportOption> Options;  // what was compared how, in the order shown
    std::string Sources[2];              // where pictures 1 and 2 came from (folders), for one-sided names
    std::string Started;                 // when the run began, for people (UTC)
    double Seconds = 0;                  // how long it took
    std::size_t NotCompared = 0;         // pairs left out by an interrupt
};

// The relative paths (from the page's folder, "/" between folders) of the
// pictures a differing pair's card shows; empty: not available.
struct TShownPictures {
    std::string Picture1, Picture2, Extraction, Difference;
    std::string Note;  // why a picture is missing
};

struct TReportEntry {
    TReportPair Pair;
    TShownPictures Shown;
};

// Everything a page or its JSON twin is made from.
struct TReportContent {
    TReportRun Run;
    std::vector<TReportEntry> Pairs;  // in any order
    std::vector<TOneSided> OneSided;
};

}  // namespace quirn
