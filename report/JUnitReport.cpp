/*
 * Turns a run's content into JUnit XML as one string. JUnitXml walks the pairs and then the
 * one-sided files, building each test case with PairCase or OneSidedCase while counting failures,
 * errors and skips. The counts are known only after the loop, so the suite header is put together
 * last and wrapped around the cases. Every attribute value and text body goes through HtmlEscape,
 * whose five references are also valid in XML.
 */
#include "report/JUnitReport.h"

#include <cstdio>

#include "report/HtmlText.h"
#include "report/ReportPage.h"

namespace quirn {

namespace {

std::string Attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + HtmlEscape(value) + "\"";
}

// Trailing delimiters are stripped first, so "pics/set1/" yields "set1" rather than an empty name;
// a path with no delimiter is returned whole.
std::string LastFolder(std::string path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The pair's folder within the run, or the folder of the pictures for a
// pair at the top.
std::string ClassName(const std::string& name, const TReportRun& run) {
    // A name "a/b/c.png" gives the class "a/b"; only names without "/" fall back to the last
    // folder of picture 1's source, and to a fixed name when that is empty.
    const std::size_t cut = name.find_last_of('/');
    if (cut != std::string::npos) return name.substr(0, cut);
    const std::string top = LastFolder(run.Sources[0]);
    return top.empty() ? "quirn-extract" : top;
}

// "2026-12-17 12:00:05 UTC" as ISO 8601; empty when it is not of that form.
std::string Timestamp(const std::string& started) {
    // Only a 23-character text ending in " UTC" is taken: characters 0 to 9 are the date and 11 to
    // 18 the time, so the space between them becomes "T" and " UTC" becomes "Z".
    if (started.size() != 23 || started.compare(19, 4, " UTC") != 0) return "";
    return started.substr(0, 10) + "T" + started.substr(11, 8) + "Z";
}

std::string DifferenceText(const TReportPair& pair) {
    // Width and height are widened to 64 bits before multiplying, so a 70000 by 70000 picture
    // gives 4900000000 pixels instead of overflowing int.
    return std::to_string(pair.Differing) + " of " +
           std::to_string(static_cast<std::uint64_t>(pair.Width) * static_cast<std::uint64_t>(pair.Height)) +
           " pixels differ (" + SharePercent(pair.Share()) + ")";
}

std::string Attachments(const TShownPictures& shown, const std::string& folder) {
    std::string text;
    for (const std::string* picture : {&shown.Picture1, &shown.Picture2, &shown.Extraction, &shown.Difference})
        if (!picture->empty()) text += "[[ATTACHMENT|" + HtmlEscape(folder + *picture) + "]]\n";
    // A case with no shown pictures gets no system-out element at all.
    return text.empty() ? "" : "<system-out>" + text + "</system-out>\n";
}

std::string PairCase(const TReportEntry& entry, const TReportRun& run, const TJUnitOptions& options) {
    const TReportPair& pair = entry.Pair;
    std::string xml = "<testcase" + Attribute("classname", ClassName(pair.Name, run)) + Attribute("name", pair.Name);
    // Four outcomes: a failed pair is an error, an identical one an empty case, one within budget
    // passes with a note in system-out, and only the rest is a failure with attachments.
    if (pair.Failed())
        return xml + ">\n<error" + Attribute("type", "not compared") + Attribute("message", pair.Error) + ">" +
               HtmlEscape(pair.Error) + "</error>\n</testcase>\n";
    if (!pair.Differs()) return xml + "/>\n";
    const std::string message = DifferenceText(pair);
    if (pair.WithinBudget)
        return xml + ">\n<system-out>" + HtmlEscape(message + ", within budget\n") + "</system-out>\n</testcase>\n";
    xml += ">\n<failure" + Attribute("type", "difference") + Attribute("message", message) + ">" +
           HtmlEscape(message + "\npicture 1: " + pair.Picture1 + "\npicture 2: " + pair.Picture2) + "</failure>\n";
    return xml + Attachments(entry.Shown, options.PictureFolder) + "</testcase>\n";
}

std::string OneSidedCase(const TOneSided& one, const TReportRun& run, const TJUnitOptions& options) {
    const std::string where = "only in picture " + std::to_string(one.Side) + "'s folder";
    const std::string outcome = options.OneSidedFail
                                    ? "<failure" + Attribute("type", "one-sided") + Attribute("message", where) + "/>"
                                    : "<skipped" + Attribute("message", where) + "/>";
    return "<testcase" + Attribute("classname", ClassName(one.Name, run)) + Attribute("name", one.Name) + ">\n" +
           outcome + "\n</testcase>\n";
}

}  // namespace

std::string JUnitXml(const TReportContent& content, const TJUnitOptions& options) {
    std::size_t failures = 0, errors = 0, skipped = 0;
    std::string cases;
    for (const auto& entry : content.Pairs) {
        if (entry.Pair.Failed()) ++errors;
        else if (entry.Pair.Differs() && !entry.Pair.WithinBudget) ++failures;
        cases += PairCase(entry, content.Run, options);
    }
    for (const auto& one : content.OneSided) {
        // One-sided files count as failures or as skipped cases, matching the element OneSidedCase
        // writes for them.
        ++(options.OneSidedFail ? failures : skipped);
        cases += OneSidedCase(one, content.Run, options);
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", content.Run.Seconds);
    const std::string tests = std::to_string(content.Pairs.size() + content.OneSided.size());
    const std::string counts = Attribute("tests", tests) + Attribute("failures", std::to_string(failures)) +
                               Attribute("errors", std::to_string(errors)) +
                               Attribute("skipped", std::to_string(skipped)) + Attribute("time", seconds);
    const std::string when = Timestamp(content.Run.Started);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + Attribute("name", "quirn-extract") + counts +
           ">\n<testsuite" + Attribute("name", "quirn-extract") + counts +
           (when.empty() ? "" : Attribute("timestamp", when)) + ">\n" + cases + "</testsuite>\n</testsuites>\n";
}

}  // namespace quirn
