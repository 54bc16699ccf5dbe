// The parts of quirn-extract that need no files: its command line, its
// statistics lines and its progress display.
#include <gtest/gtest.h>

#include "cli/Options.h"
#include "cli/Progress.h"
#include "cli/Stats.h"

using namespace quirn;

TEST(ExtractCli, OptionsInAnyOrderAndBothValueForms) {
    // Options and names may be mixed in any order. Both '--name=value' and '--name value' are
    // accepted, and every non-option goes to Files in order.
    const TOptions o = ParseArguments({"a.png", "--tolerance=12", "--reverse", "b.png", "--background", "clRed",
                                       "--stats=json", "out.png", "--fail-on-difference", "--plugins", "spi"});
    EXPECT_TRUE(o.Reverse);
    EXPECT_EQ(o.Tolerance, 12);
    EXPECT_EQ(o.Background, "clRed");
    EXPECT_EQ(o.Stats, TStatsFormat::sfJson);
    EXPECT_TRUE(o.FailOnDifference);
    EXPECT_EQ(o.Plugins, "spi");
    EXPECT_EQ(o.Files, (std::vector<std::string>{"a.png", "b.png", "out.png"}));

    // After '--', every argument, dashes included, is a file name.
    const TOptions batch = ParseArguments({"--jobs", "3", "--batch", "d1", "--", "-d2", "--stats"});
    EXPECT_TRUE(batch.Batch);
    EXPECT_EQ(batch.Jobs, 3);
    EXPECT_EQ(batch.Stats, TStatsFormat::sfNone);  // after "--" it is a name
    EXPECT_EQ(batch.Files, (std::vector<std::string>{"d1", "-d2", "--stats"}));

    // A lone "-" is a name; so is a value that begins with a dash.
    const TOptions dash = ParseArguments({"-", "--background", "-1", "b", "c"});
    EXPECT_EQ(dash.Background, "-1");
    EXPECT_EQ(dash.Files.front(), "-");
}

TEST(ExtractCli, UsageErrorsSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // Numeric options check their range and reject a sign or a '$' prefix; a missing or empty
    // value, a wrong option mix and a wrong count of names each have their own message.
    const Case cases[] = {
        {{"--tolerance", "256", "a", "b", "c"}, "--tolerance takes a number from 0 to 255, not '256'"},
        {{"--tolerance", "+5", "a", "b", "c"}, "--tolerance takes a number from 0 to 255, not '+5'"},
        {{"--tolerance", "$10", "a", "b", "c"}, "--tolerance takes a number from 0 to 255, not '$10'"},
        {{"--tolerance=", "a", "b", "c"}, "--tolerance takes a number from 0 to 255, not ''"},
        {{"a", "b", "c", "--tolerance"}, "--tolerance needs a value"},
        {{"--batch", "--jobs", "0", "a", "b", "c"}, "--jobs takes a number from 1 to 1024, not '0'"},
        {{"--stats=csv", "a", "b", "c"}, "--stats takes no value or =json, not 'csv'"},
        {{"--batch=1", "a", "b", "c"}, "--batch takes no value"},
        {{"--jobs", "2", "a", "b", "c"}, "--jobs works with --batch or --base only"},
        {{"--base", "b", "v"}, "--base and --out-dir go together"},
        {{"--out-dir", "o", "a", "b", "c"}, "--base and --out-dir go together"},
        {{"--base", "b", "--out-dir", "o"}, "--base needs at least one VARIANT"},
        {{"--base", "b", "--out-dir", "o", "--batch", "v"}, "--base and --batch exclude each other: give one"},
        {{"--base", "b", "--out-dir", "o", "--diff-image", "d", "v"}, "--diff-image does not go with --base"},
        {{"--grow", "65", "a", "b", "c"}, "--grow takes a number from 0 to 64, not '65'"},
        {{"--grow", "-1", "a", "b", "c"}, "--grow takes a number from 0 to 64, not '-1'"},
        {{"--crop=1", "a", "b", "c"}, "--crop takes no value"},
        {{"-x", "a", "b", "c"}, "unknown option -x"},
        {{"--batch", "a", "b"}, "--batch needs DIR1 DIR2 OUTDIR"},
        {{"a", "b"}, "needs PICTURE1 PICTURE2 OUTPUT.png"},
        {{"--list-plugins", "p", "--batch"}, "--list-plugins takes one folder and nothing else"},
    };
    for (const auto& c : cases) {
        // A parse that returns at all fails the case; one that throws must give exactly the
        // expected text.
        try {
            ParseArguments(c.args);
            ADD_FAILURE() << c.reason;
        } catch (const EUsageError& e) {
            EXPECT_STREQ(e.what(), c.reason);
        }
    }
    // --help parses without the three file names, and --list-plugins takes its folder as the
    // value.
    EXPECT_TRUE(ParseArguments({"--help"}).Help);  // nothing else needed
    EXPECT_EQ(ParseArguments({"--list-plugins", "p"}).ListPlugins, "p");
}

TEST(ExtractCli, StatisticsLines) {
    // some is a 3840 x 2160 pair with all pixels but one equal: 1 / 8294400 * 100 = 0.0000120...,
    // printed with six decimals as 0.000012.
    const TPairStats none{0, 0, 0}, some{3840, 2160, 3840ull * 2160 - 1};
    // With no pixels at all, the percentage still prints as 0.000000.
    EXPECT_EQ(FormatStats(none, TStatsFormat::sfText),
              "width=0 height=0 pixels=0 equal=0 differing=0 differing_percent=0.000000");
    EXPECT_EQ(FormatStats(some, TStatsFormat::sfJson, "a b/c.png"),
              "{\"file\":\"a b/c.png\",\"width\":3840,\"height\":2160,\"pixels\":8294400,\"equal\":8294399,"
              "\"differing\":1,\"differing_percent\":0.000012}");
    EXPECT_EQ(FormatStats(some, TStatsFormat::sfText, "a b/c.png"),
              "width=3840 height=2160 pixels=8294400 equal=8294399 differing=1 differing_percent=0.000012 "
              "file=a b/c.png");
    EXPECT_EQ(JsonString("画面 \"1\"\\x\n\t\x01"), "\"画面 \\\"1\\\"\\\\x\\u000a\\u0009\\u0001\"");
    EXPECT_EQ(FormatFailure("a\\b.png", "it's \"bad\""), "{\"file\":\"a\\\\b.png\",\"error\":\"it's \\\"bad\\\"\"}");
}

TEST(ExtractCli, ProgressDisplay) {
    // Seconds are rounded to whole ones, so 59.6 becomes 1:00. Hours appear only from 3600, and
    // negative values show as 0:00.
    EXPECT_EQ(Duration(0), "0:00");
    EXPECT_EQ(Duration(59.6), "1:00");
    EXPECT_EQ(Duration(3599.4), "59:59");
    EXPECT_EQ(Duration(3600), "1:00:00");
    EXPECT_EQ(Duration(-3), "0:00");

    // The bar is 30 characters wide. At 10 of 40 it shows 30 * 10 / 40 = 7.5, drawn as 7 marks,
    // and 30 s for 10 items gives 90 s for the remaining 30, shown as 1:30.
    const std::string start = ProgressBar(0, 40, 0);
    EXPECT_EQ(start.rfind("[------------------------------] 0/40  0:00 elapsed", 0), 0u) << start;
    EXPECT_EQ(start.find("left"), std::string::npos);  // nothing to estimate from yet
    const std::string half = ProgressBar(10, 40, 30);
    EXPECT_EQ(half.rfind("[#######-----------------------] 10/40  0:30 elapsed, about 1:30 left", 0), 0u) << half;
    EXPECT_EQ(half.size(), start.size());  // a redraw covers the line before it
    EXPECT_EQ(ProgressBar(40, 40, 61).rfind("[##############################] 40/40  1:01 elapsed ", 0), 0u);
    // With nothing to do (0 of 0), the bar shows as full.
    EXPECT_EQ(ProgressBar(0, 0, 0).rfind("[##############################] 0/0", 0), 0u);

    // A pair line gives the position, the outcome and the name, and a failure adds its reason
    // after a colon.
    EXPECT_EQ(PairLine(3, 9, "a/b.png", TPairOutcome::poFailed, "crc error"), "[3/9] failed a/b.png: crc error");
    EXPECT_EQ(PairLine(4, 9, "c.png", TPairOutcome::poIdentical, ""), "[4/9] identical c.png");
}
