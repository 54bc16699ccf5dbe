/*
 * Checks and writes the CI files. Before the run, ProbeCiFiles refuses one file named twice, a
 * folder given as a file, or a folder that cannot be made, and opens a replacement file for each
 * name. After the report is written, WriteCiFiles makes the JUnit XML and the Markdown summary
 * from the report's content and commits each one through a replacement file.
 */
#include "cli/CiFiles.h"

#include <filesystem>

#include "cli/OutputGuard.h"
#include "platform/files/ReplaceFile.h"
#include "platform/SysUtils.h"
#include "report/JUnitReport.h"
#include "report/MarkdownSummary.h"
#include "report/Report.h"

namespace quirn {

namespace {

namespace fs = std::filesystem;

// The generic form uses "/" between folders on every platform; its UTF-8 characters are copied
// into a plain std::string.
std::string Generic(const fs::path& path) {
    const auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Absolute and normalised, so the relative link does not depend on how the two names were spelt.
fs::path Absolute(const std::string& name) { return fs::absolute(fs::u8path(name)).lexically_normal(); }

// The page as a link from the summary's folder, "/" between folders.
std::string PageLink(const std::string& page, const std::string& summary) {
    // Without a page there is nothing to link to.
    if (page.empty()) return "";
    const fs::path relative = Absolute(page).lexically_relative(Absolute(summary).parent_path());
    // lexically_relative is empty when no relative path exists, such as across drives, and the
    // absolute path is used then. Page out/report/index.html with summary out/summary.md gives
    // "report/index.html".
    return Generic(relative.empty() ? Absolute(page) : relative);
}

void WriteText(const std::string& fileName, const std::string& text) {
    TReplacementFile file(fileName);
    file.WriteBuffer(text.data(), text.size());
    // The old file is replaced only by a successful commit; on failure, the exception carries the
    // file's own message.
    if (!file.Commit()) throw Exception(file.FailureMessage());
}

}  // namespace

void ProbeCiFiles(const TOptions& options) {
    // The two names are compared by their FileKey rather than as text, so two spellings of one
    // file are caught.
    if (!options.JUnit.empty() && !options.Summary.empty() && FileKey(options.JUnit) == FileKey(options.Summary))
        throw EUsageError("--junit and --summary name one file: " + options.JUnit);
    for (const std::string* name : {&options.JUnit, &options.Summary}) {
        if (name->empty()) continue;
        if (DirectoryExists(*name)) throw Exception(*name + " is a folder; name a file");
        const std::string folder = ExtractFilePath(*name);
        if (!folder.empty() && !ForceDirectories(folder)) throw Exception("cannot create the folder " + folder);
        // The probe is never committed and is dropped at the end of each turn of the loop.
        TReplacementFile probe(*name);
    }
}

void WriteCiFiles(const TReport& report, const TOptions& options) {
    const TReportContent& content = report.Content();
    if (!options.JUnit.empty()) {
        TJUnitOptions junit;
        // One-sided files fail in JUnit just when they make the exit status 3.
        junit.OneSidedFail = options.FailOnDifference;
        if (!options.Report.empty()) junit.PictureFolder = ExtractFilePath(options.Report);
        WriteText(options.JUnit, JUnitXml(content, junit));
    }
    if (!options.Summary.empty())
        WriteText(options.Summary, MarkdownSummary(content, PageLink(options.Report, options.Summary)));
}

}  // namespace quirn
