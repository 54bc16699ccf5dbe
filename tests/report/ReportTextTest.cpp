// Names on the page and in its twin: escaped for markup, percent-encoded
// for URLs, repaired where they are not UTF-8; and the order of the cards.
#include <gtest/gtest.h>

#include "report/HtmlText.h"
#include "platform/JsonText.h"
#include "report/Report.h"
#include "report/ReportPage.h"

using namespace quirn;

// Markup characters become entities, other UTF-8 text passes through, tab and newline stay while
// the bell becomes U+FFFD, and each byte of broken UTF-8 becomes its own U+FFFD: two for the cut
// sequence and for the overlong form, three for the surrogate.
TEST(ReportText, HostileNamesBecomeText) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"><img src=x onerror=alert(1)>.png", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;.png"},
        {"a&b 'c'.png", "a&amp;b &#39;c&#39;.png"},
        {"</script><script>x</script>", "&lt;/script&gt;&lt;script&gt;x&lt;/script&gt;"},
        {"画面 一覧 #1 %41?.png", "画面 一覧 #1 %41?.png"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAE.png", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAE.png"},
        {"tab\tline\nbell\x07", "tab\tline\nbell\xEF\xBF\xBD"},
        // Not UTF-8: a Latin-1 byte, a cut sequence, an overlong "<", a surrogate.
        {"caf\xE9.png", "caf\xEF\xBF\xBD.png"},
        {"x\xE3\x81", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

// Letters, digits, '-', '.' and '/' stay; every other byte, UTF-8 bytes included, becomes %XX, so
// ':' cannot begin a scheme.
TEST(ReportText, UrlsKeepEveryCharacterOfTheName) {
    EXPECT_EQ(PercentEncodePath("report-files/run-1/0001-1.png"), "report-files/run-1/0001-1.png");
    EXPECT_EQ(PercentEncodePath("a b#c%d?e&f\"g'<h>.png"), "a%20b%23c%25d%3Fe%26f%22g%27%3Ch%3E.png");
    EXPECT_EQ(PercentEncodePath("画.png"), "%E7%94%BB.png");
    EXPECT_EQ(PercentEncodePath("javascript:x"), "javascript%3Ax");  // never a scheme
}

TEST(ReportText, JsonIsValidWhateverTheBytes) {
    EXPECT_EQ(JsonString("画面 \"1\"\\x\n"), "\"画面 \\\"1\\\"\\\\x\\u000a\"");
    EXPECT_EQ(JsonString("caf\xE9"), "\"caf\xEF\xBF\xBD\"");
}

TEST(ReportText, PictureFolderNamesAreSafe) {
    // Traced: "レポート 1.v2" has four characters outside ASCII and a space, giving five underscores,
    // then "1.v2" as it stands; an empty name falls back to report.
    EXPECT_EQ(PictureFolderName("out/report.html"), "report-files");
    EXPECT_EQ(PictureFolderName("out/レポート 1.v2.html"), "_____1.v2-files");
    EXPECT_EQ(PictureFolderName("out/<x>#%.html"), "_x___-files");
    EXPECT_EQ(PictureFolderName("out/.html"), "report-files");
}

// Differing pairs come first by count going down (100, 70), ties by name (b-few before few), then
// the rest, failed or identical, by name.
TEST(ReportText, CardsComeMostDifferingFirstThenTheRestByName) {
    auto entry = [](const char* name, int differing, const char* error = "") {
        TReportEntry e;
        e.Pair.Name = name;
        e.Pair.Width = 10;
        e.Pair.Height = 10;
        e.Pair.Differing = static_cast<std::uint64_t>(differing);
        e.Pair.Error = error;
        return e;
    };
    std::vector<TReportEntry> pairs = {entry("same", 0),  entry("few", 3),   entry("broken", 0, "bad"),
                                       entry("many", 70), entry("b-few", 3), entry("all", 100)};
    SortForPage(pairs);
    std::vector<std::string> order;
    for (const auto& e : pairs) order.push_back(e.Pair.Name);
    EXPECT_EQ(order, (std::vector<std::string>{"all", "many", "b-few", "few", "broken", "same"}));
}

TEST(ReportText, SharesAndDurationsForPeople) {
    // Shares have two decimals; a non-zero share under 0.01 %, here 1 of 2073600 pixels, reads "<
    // 0.01 %".
    EXPECT_EQ(SharePercent(0), "0 %");
    EXPECT_EQ(SharePercent(1.0 / 2073600), "< 0.01 %");
    EXPECT_EQ(SharePercent(0.1234), "12.34 %");
    // Under a minute one decimal is shown; 185 s is 3 min 05 s; 3725 s is 1 h 02 min 05 s, shown
    // without its seconds.
    EXPECT_EQ(DurationText(0.42), "0.4 s");
    EXPECT_EQ(DurationText(185), "3 min 05 s");
    EXPECT_EQ(DurationText(3725), "1 h 02 min");
}
