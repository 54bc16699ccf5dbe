#include "cli/BatchReport.h"

#include <cstdio>
#include <ctime>

#include "cli/PairList.h"
#include "platform/SysUtils.h"

namespace quirn {

namespace {

std::string Regions(const std::vector<TRegion>& regions) {
    std::string text;
    for (const TRegion& r : regions)
        text += (text.empty() ? "" : "; ") + std::to_string(r.X) + "," + std::to_string(r.Y) + "," +
                std::to_string(r.Width) + "," + std::to_string(r.Height);
    return text;
}

}  // namespace

std::vector<TReportOption> ReportOptions(const TOptions& options) {
    const TVisualOptions& v = options.Visual;
    std::vector<TReportOption> list;
    list.push_back(
        {"mode", "mode", options.Reverse ? "reverse: differing pixels kept" : "normal: agreeing pixels kept"});
    list.push_back({"background", "background", options.Background});
    if (v.Threshold >= 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v.Threshold);
        list.push_back({"threshold", "threshold", text});
    } else {
        list.push_back({"tolerance", "tolerance", std::to_string(options.Tolerance)});
    }
    list.push_back({"antialiasing", "anti-aliasing", v.AntiAliasing ? "accepted" : "off"});
    if (!v.Ignore.empty()) list.push_back({"ignore", "ignored regions", Regions(v.Ignore)});
    if (!v.Mask.empty()) list.push_back({"mask", "mask", v.Mask});
    if (v.Shift > 0) list.push_back({"shift", "shift", std::to_string(v.Shift)});
    list.push_back({"pictures1", "pictures 1", options.Files[0]});
    list.push_back({"pictures2", "pictures 2", options.Files[1]});
    list.push_back({"output", "extractions", options.Files[2]});
    return list;
}

std::vector<std::string> BatchFiles(const TOptions& options, const TPairList& list) {
    const std::string first = IncludeTrailingPathDelimiter(options.Files[0]);
    const std::string second = IncludeTrailingPathDelimiter(options.Files[1]);
    std::vector<std::string> files;
    for (const auto& pair : list.Pairs) {
        files.push_back(first + pair);
        files.push_back(second + pair);
        files.push_back(OutputName(options.Files[2], pair));
        if (!options.Visual.DiffImage.empty()) files.push_back(OutputName(options.Visual.DiffImage, pair));
    }
    for (const auto& file : list.OnlyFirst) files.push_back(first + file);
    for (const auto& file : list.OnlySecond) files.push_back(second + file);
    if (!options.Visual.Mask.empty()) files.push_back(options.Visual.Mask);
    return files;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    char text[40] = "";
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", utc);
    return text;
}

}  // namespace quirn
