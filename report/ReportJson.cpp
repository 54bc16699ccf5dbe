/*
 * Builds the JSON report as one object holding the run's start, duration, counts and options,
 * followed by a "pairs" array. The counts and the array classify each pair the same way, with
 * failure taking precedence over difference. The array lists the compared pairs by name and then
 * the one-sided names in their given order, one entry per line.
 */
#include "report/ReportJson.h"

#include <algorithm>
#include <cstdio>

#include "platform/JsonText.h"

namespace quirn {

namespace {

std::string Counts(const TReportContent& content) {
    std::size_t identical = 0, differing = 0, failed = 0;
    for (const auto& entry : content.Pairs) {
        if (entry.Pair.Failed()) ++failed;
        else if (entry.Pair.Differs()) ++differing;
        else ++identical;
    }
    // Keys are written unescaped, so only the fixed literals below are passed here.
    auto field = [](const char* key, std::size_t value) {
        return "\"" + std::string(key) + "\":" + std::to_string(value);
    };
    return "{" + field("pairs", content.Pairs.size()) + "," + field("identical", identical) + "," +
           field("differing", differing) + "," + field("failed", failed) + "," +
           field("one_sided", content.OneSided.size()) + "," + field("not_compared", content.Run.NotCompared) + "}";
}

std::string Options(const TReportRun& run) {
    std::string json = "{";
    for (const auto& option : run.Options) {
        // A size above one means an option already follows the brace, so a comma goes first; with
        // no options the result is "{}".
        if (json.size() > 1) json += ",";
        json += JsonString(option.Key) + ":" + JsonString(option.Value);
    }
    return json + "}";
}

// A pair whose run gave no line of its own.
std::string PairLine(const TReportPair& pair) {
    if (!pair.Json.empty()) return pair.Json;
    const std::string file = "{\"file\":" + JsonString(pair.Name);
    if (pair.Failed()) return file + ",\"error\":" + JsonString(pair.Error) + "}";
    return file + ",\"width\":" + std::to_string(pair.Width) + ",\"height\":" + std::to_string(pair.Height) +
           ",\"differing\":" + std::to_string(pair.Differing) + "}";
}

}  // namespace

std::string ReportJson(const TReportContent& content) {
    std::vector<const TReportPair*> pairs;
    for (const auto& entry : content.Pairs) pairs.push_back(&entry.Pair);
    // Sorting pointers leaves content.Pairs in its page order. std::sort is not stable, so pairs
    // with equal names may come out in any order.
    std::sort(pairs.begin(), pairs.end(), [](const TReportPair* a, const TReportPair* b) { return a->Name < b->Name; });
    char seconds[32];
    // Three decimals are written: 2.5 seconds becomes "2.500".
    std::snprintf(seconds, sizeof seconds, "%.3f", content.Run.Seconds);
    std::string json = "{\"started\":" + JsonString(content.Run.Started) + ",\"seconds\":" + seconds +
                       ",\n\"counts\":" + Counts(content) + ",\n\"options\":" + Options(content.Run) + ",\n\"pairs\":[";
    bool first = true;
    auto line = [&](const std::string& text) {
        // Each entry starts on a new line, and only later entries get a leading comma, so no comma
        // trails the last one.
        json += first ? "\n" : ",\n";
        json += text;
        first = false;
    };
    for (const TReportPair* pair : pairs) line(PairLine(*pair));
    for (const auto& one : content.OneSided)
        line(one.Json.empty() ? "{\"file\":" + JsonString(one.Name) + ",\"only_in\":" + std::to_string(one.Side) + "}"
                              : one.Json);
    // With no pairs and no one-sided names, the array closes as "[\n]".
    return json + "\n]}\n";
}

}  // namespace quirn
