#include "cli/Stats.h"

#include <cstdio>

namespace quirn {

namespace {

std::string Percent(const TPairStats& stats) {
    const double share =
        stats.Pixels() ? 100.0 * static_cast<double>(stats.Differing()) / static_cast<double>(stats.Pixels()) : 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", share);
    return text;
}

}  // namespace

std::string FormatStats(const TPairStats& s, TStatsFormat format, const std::string& file) {
    const std::string w = std::to_string(s.Width), h = std::to_string(s.Height), pixels = std::to_string(s.Pixels()),
                      equal = std::to_string(s.Equal), differing = std::to_string(s.Differing());
    if (format == TStatsFormat::sfJson) {
        std::string line = "{";
        if (!file.empty()) line += "\"file\":" + JsonString(file) + ",";
        line += "\"width\":" + w + ",\"height\":" + h + ",\"pixels\":" + pixels + ",\"equal\":" + equal +
                ",\"differing\":" + differing + ",\"differing_percent\":" + Percent(s);
        if (s.Classified)
            line += ",\"antialiased\":" + std::to_string(s.AntiAliased) + ",\"shifted\":" + std::to_string(s.Shifted) +
                    ",\"ignored\":" + std::to_string(s.Ignored);
        return line + "}";
    }
    std::string line = "width=" + w + " height=" + h + " pixels=" + pixels + " equal=" + equal +
                       " differing=" + differing + " differing_percent=" + Percent(s);
    if (s.Classified)
        line += " antialiased=" + std::to_string(s.AntiAliased) + " shifted=" + std::to_string(s.Shifted) +
                " ignored=" + std::to_string(s.Ignored);
    if (!file.empty()) line += " file=" + file;
    return line;
}

std::string FormatFailure(const std::string& file, const std::string& message) {
    return "{\"file\":" + JsonString(file) + ",\"error\":" + JsonString(message) + "}";
}

}  // namespace quirn
