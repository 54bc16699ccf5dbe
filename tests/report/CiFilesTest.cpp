// What CI reads of a run: the JUnit file's counts, cases and attachments,
// and the Markdown summary's table and links, with names that try to be
// markup. Readers no one here wrote check both files of a real run in
// tests/cli (QuirnExtractBatchTest).
#include <gtest/gtest.h>

#include "report/JUnitReport.h"
#include "report/MarkdownSummary.h"
#include "report/ReportPage.h"

using namespace quirn;

namespace {

// Each pair measures 100 × 10 = 1000 pixels, so 50 differing pixels read as 5.00 %; only a
// differing pair gets paths to shown pictures.
TReportEntry Entry(const char* name, std::uint64_t differing, const char* error = "") {
    TReportEntry e;
    e.Pair.Name = name;
    e.Pair.Picture1 = std::string("a/") + name;
    e.Pair.Picture2 = std::string("b/") + name;
    e.Pair.Width = 100;
    e.Pair.Height = 10;
    e.Pair.Differing = differing;
    e.Pair.Error = error;
    if (differing > 0) {
        e.Shown.Picture1 = "r-files/run-1/0001-1.png";
        e.Shown.Difference = "r-files/run-1/0001-d.png";
    }
    return e;
}

// Two differing pairs, one identical pair with a markup name, one failed pair and one picture
// found on one side only; SortForPage puts them in page order, so menu/open.png with 50 becomes
// pair 1 and top.png with 2 becomes pair 2.
TReportContent FourPairs() {
    TReportContent content;
    content.Run.Sources[0] = "shots/ref/";
    content.Run.Started = "2026-12-17 12:00:05 UTC";
    content.Run.Seconds = 1.5;
    content.Pairs = {Entry("menu/open.png", 50), Entry("x\"><y>&.png", 0), Entry("top.png", 2),
                     Entry("broken.png", 0, "sizes differ: 10 × 10 against 12 × 10")};
    content.OneSided = {{"new.png", 1, ""}};
    SortForPage(content.Pairs);
    return content;
}

// Searches again from one past each match, so overlapping matches count too.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(CiFiles, JUnitHasACasePerPairAndCountsEachOutcome) {
    const TReportContent content = FourPairs();
    // With false, the one-sided picture is skipped rather than failed, and "out/" prefixes the
    // attachment paths; there are five test cases, one per pair plus the one-sided picture.
    const std::string skipping = JUnitXml(content, {false, "out/"});
    EXPECT_EQ(Count(skipping, "<testcase "), 5u);
    // The totals appear twice, so two elements carry the same counts.
    EXPECT_EQ(Count(skipping, " tests=\"5\" failures=\"2\" errors=\"1\" skipped=\"1\" time=\"1.500\""), 2u) << skipping;
    // The start time is rewritten in ISO 8601 form with Z for UTC.
    EXPECT_NE(skipping.find("timestamp=\"2026-12-17T12:00:05Z\""), std::string::npos);
    // classname is the pair's folder, or the first pictures' folder at the top.
    EXPECT_NE(skipping.find("<testcase classname=\"menu\" name=\"menu/open.png\">"), std::string::npos);
    // top.png has no folder, so it takes ref, the last folder of the first source.
    EXPECT_NE(skipping.find("<testcase classname=\"ref\" name=\"top.png\">"), std::string::npos);
    EXPECT_NE(skipping.find("message=\"50 of 1000 pixels differ (5.00 %)\""), std::string::npos);
    EXPECT_NE(skipping.find("<error type=\"not compared\" message=\"sizes differ: 10 × 10 against 12 × 10\">"),
              std::string::npos);
    // Picture 1, then the difference, each under the out/ prefix.
    EXPECT_NE(skipping.find("[[ATTACHMENT|out/r-files/run-1/0001-1.png]]\n[[ATTACHMENT|out/r-files/run-1/0001-d.png]]"),
              std::string::npos);
    EXPECT_NE(skipping.find("name=\"x&quot;&gt;&lt;y&gt;&amp;.png\"/>"), std::string::npos);
    // No raw tag from the name reaches the XML.
    EXPECT_EQ(skipping.find("<y>"), std::string::npos);

    const std::string failing = JUnitXml(content, {true, ""});
    // With true, the one-sided picture moves from skipped to failures: 2 + 1 = 3.
    EXPECT_NE(failing.find(" failures=\"3\" errors=\"1\" skipped=\"0\""), std::string::npos);
    EXPECT_NE(failing.find("<failure type=\"one-sided\" message=\"only in picture 1&#39;s folder\"/>"),
              std::string::npos);
}

TEST(CiFiles, SummaryCountsAndLinksTheMostDifferingToTheirCards) {
    const TReportContent content = FourPairs();
    const std::string text = MarkdownSummary(content, "../report/r.html");
    // rfind from position 0 tests that the summary starts with this heading.
    EXPECT_EQ(text.rfind("### Quirn: 2 of 4 pairs differ\n", 0), 0u) << text;
    // The row holds the counts 4 pairs, 1 identical, 2 differing, 1 failed and 1 one-sided.
    EXPECT_NE(text.find("| 4 | 1 | 2 | 1 | 1 |"), std::string::npos) << text;
    // Dots are escaped, names link to the page's pair anchors, and 2 of 1000 pixels give 0.20 %.
    EXPECT_NE(text.find("| 1 | [menu/open\\.png](../report/r.html#pair-1) | 50 | 5.00 % |"), std::string::npos) << text;
    EXPECT_NE(text.find("| 2 | [top\\.png](../report/r.html#pair-2) | 2 | 0.20 % |"), std::string::npos) << text;
    EXPECT_NE(text.find("- broken\\.png: sizes differ: 10 × 10 against 12 × 10"), std::string::npos) << text;

    // With no page no links are made, and a limit of 1 lists only the most differing pair and
    // counts the rest.
    const std::string shortList = MarkdownSummary(content, "", 1);
    EXPECT_NE(shortList.find("| 1 | menu/open\\.png | 50 |"), std::string::npos) << shortList;
    EXPECT_NE(shortList.find("and 1 more differing pairs."), std::string::npos) << shortList;
    EXPECT_EQ(shortList.find("top"), std::string::npos);
}

TEST(CiFiles, MarkdownShowsNamesAsThemselves) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a|b.png", "a\\|b\\.png"},
        {"[x](javascript:y)", "\\[x\\]\\(javascript:y\\)"},
        {"*bold* _it_ `code` <b>&amp;", "\\*bold\\* \\_it\\_ \\`code\\` \\<b\\>\\&amp;"},
        {"line\nbreak\r\ttab", "line break  tab"},
        {"画面.png", "画面\\.png"},
        {"caf\xE9", "caf\xEF\xBF\xBD"},
    };
    // Markup characters get a backslash, each line break, return or tab becomes one space, and a
    // byte that is not UTF-8 becomes U+FFFD.
    for (const auto& c : cases) EXPECT_EQ(MarkdownText(c.in), c.out) << c.in;
}
