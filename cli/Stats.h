// What one comparison found, and its forms on standard output: a line of
// name=value fields or a JSON object, each on one line for scripts.
#pragma once

#include <cstdint>
#include <string>

#include "cli/Options.h"
#include "extract/KeptSet.h"
#include "platform/JsonText.h"

namespace quirn {

struct TPairStats {
    int Width = 0, Height = 0;
    std::uint64_t Equal = 0;  // pixel pairs that agree, those that options accept included
    // With the visual-testing options: how many of the agreeing pairs were
    // accepted as anti-aliased, within the shift, or ignored.
    bool Classified = false;
    std::uint64_t AntiAliased = 0, Shifted = 0, Ignored = 0;
    // With --crop: the box of the piece written, empty when nothing was kept
    // (and nothing written).
    bool Cropped = false;
    TPieceBox Crop{};
    // Kept pixels that have the background colour, and so turn transparent.
    std::uint64_t Collisions = 0;
    std::string BackgroundText{};   // the colour painted, as a colour text
    bool BackgroundChosen = false;  // --background auto chose it
    // The pair differs, but no more than the budget lets it (it passes).
    bool WithinBudget = false;

    std::uint64_t Pixels() const { return static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height); }
    std::uint64_t Differing() const { return Pixels() - Equal; }
    // Differs beyond the budget: what fails --fail-on-difference.
    bool Fails() const { return Differing() > 0 && !WithinBudget; }
};

// Marks stats within budget when the pair differs no more than it allows.
void ApplyBudget(const TBudget& budget, TPairStats& stats);

// One line without its line end. A batch names the pair's relative path:
// last in a text line (it runs to the end of the line), as "file" in JSON.
std::string FormatStats(const TPairStats& stats, TStatsFormat format, const std::string& file = "");

// "12 pixels differ", and " (within budget)" when they do no harm.
std::string DifferingText(const TPairStats& stats);

// The warning for kept pixels of the background colour; empty when none.
std::string CollisionWarning(const TPairStats& stats);

// A failed pair of a batch in JSON: {"file":..., "error":...}.
std::string FormatFailure(const std::string& file, const std::string& message);

}  // namespace quirn
