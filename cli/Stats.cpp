/*
 * Turns what one comparison counted into the one-line forms written to standard output.
 * FormatStats builds either a text line of name=value fields or a JSON object from the same
 * counts. PieceFields then appends the optional fields (the piece's box, collisions, the chosen
 * colour and the budget flag) in the matching syntax. ApplyBudget has to run before any
 * formatting, because WithinBudget feeds those fields, DifferingText and Fails. Strings placed in
 * JSON go through JsonString.
 */
#include "cli/Stats.h"

#include <cstdio>

namespace quirn {

namespace {

// A picture with no pixels gives 0 rather than a division by zero. For example, 3 differing pixels
// out of 200 give "1.500000".
std::string Percent(const TPairStats& stats) {
    const double share =
        stats.Pixels() ? 100.0 * static_cast<double>(stats.Differing()) / static_cast<double>(stats.Pixels()) : 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", share);
    return text;
}

// What comes after the counts: the piece's box, collisions, a chosen colour.
std::string PieceFields(const TPairStats& s, bool json) {
    // Each field starts with its own separator, so the whole result can be appended right after
    // the counts: " name=value" in text, ",\"name\":value" in JSON.
    const char* sep = json ? "," : " ";
    auto field = [&](const char* name, const std::string& value) {
        return sep + (json ? "\"" + std::string(name) + "\":" : std::string(name) + "=") + value;
    };
    std::string out;
    // With --crop and nothing kept, a single field says so instead of four zero coordinates: null
    // in JSON, none in text.
    if (s.Cropped && s.Crop.Empty()) {
        out += field("crop", json ? "null" : "none");
    } else if (s.Cropped) {
        out += field("crop_x", std::to_string(s.Crop.X)) + field("crop_y", std::to_string(s.Crop.Y)) +
               field("crop_width", std::to_string(s.Crop.Width)) + field("crop_height", std::to_string(s.Crop.Height));
    }
    if (s.Collisions > 0) out += field("background_collisions", std::to_string(s.Collisions));
    if (s.BackgroundChosen) out += field("background", json ? JsonString(s.BackgroundText) : s.BackgroundText);
    if (s.WithinBudget) out += field("within_budget", json ? "true" : "yes");
    return out;
}

}  // namespace

std::string CollisionWarning(const TPairStats& stats) {
    if (stats.Collisions == 0) return "";
    return std::to_string(stats.Collisions) + " kept pixel" + (stats.Collisions == 1 ? " has" : "s have") +
           " the background colour " + stats.BackgroundText +
           " and will be transparent; choose another --background or --background auto";
}

std::string FormatStats(const TPairStats& s, TStatsFormat format, const std::string& file) {
    const std::string w = std::to_string(s.Width), h = std::to_string(s.Height), pixels = std::to_string(s.Pixels()),
                      equal = std::to_string(s.Equal), differing = std::to_string(s.Differing());
    if (format == TStatsFormat::sfJson) {
        std::string line = "{";
        // In JSON the file comes first. In text it goes last, because a path may contain spaces
        // and runs to the end of the line.
        if (!file.empty()) line += "\"file\":" + JsonString(file) + ",";
        line += "\"width\":" + w + ",\"height\":" + h + ",\"pixels\":" + pixels + ",\"equal\":" + equal +
                ",\"differing\":" + differing + ",\"differing_percent\":" + Percent(s);
        if (s.Classified)
            line += ",\"antialiased\":" + std::to_string(s.AntiAliased) + ",\"shifted\":" + std::to_string(s.Shifted) +
                    ",\"ignored\":" + std::to_string(s.Ignored);
        return line + PieceFields(s, true) + "}";
    }
    std::string line = "width=" + w + " height=" + h + " pixels=" + pixels + " equal=" + equal +
                       " differing=" + differing + " differing_percent=" + Percent(s);
    if (s.Classified)
        line += " antialiased=" + std::to_string(s.AntiAliased) + " shifted=" + std::to_string(s.Shifted) +
                " ignored=" + std::to_string(s.Ignored);
    line += PieceFields(s, false);
    if (!file.empty()) line += " file=" + file;
    return line;
}

std::string DifferingText(const TPairStats& stats) {
    return std::to_string(stats.Differing()) + " pixels differ" + (stats.WithinBudget ? " (within budget)" : "");
}

void ApplyBudget(const TBudget& budget, TPairStats& stats) {
    // A pair that agrees completely is never marked, so the flag only ever marks a pair that
    // differs but passes.
    stats.WithinBudget = stats.Differing() > 0 && budget.Holds(stats.Differing(), stats.Pixels());
}

std::string FormatFailure(const std::string& file, const std::string& message) {
    return "{\"file\":" + JsonString(file) + ",\"error\":" + JsonString(message) + "}";
}

}  // namespace quirn
