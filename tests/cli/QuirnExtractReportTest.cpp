// quirn-extract --batch --report: the page and its twin beside the outputs,
// outputs that are the same bytes as without a report, and bad report paths
// refused before any pair is compared. What the page shows is tested in a
// browser (tests/report/browser).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DecodedPng.h"
#include "PictureFiles.h"
#include "QuirnExtractRun.h"

using namespace quirn;
namespace fs = std::filesystem;

namespace {

class ReportTrees {
public:
    ReportTrees() {
        for (const char* side : {"a", "b"}) fs::create_directories(fs::u8path(FDir.Path(side)));
        WritePng(Path("a/same.png"), 5, 4, clLime);
        WritePng(Path("b/same.png"), 5, 4, clLime);
        WritePng(Path("a/画面 #1.png"), 6, 3, clBlue, 2, clRed);
        WritePng(Path("b/画面 #1.png"), 6, 3, clBlue);
        WriteBmp(Path("a/pic.bmp"), 4, 4, clTeal, 1, clYellow);
        WriteBmp(Path("b/pic.bmp"), 4, 4, clTeal, -1, 0);
    }
    std::string Path(const std::string& relative) const { return FDir.Path(relative); }
    const TempDir& Dir() const { return FDir; }
    std::vector<std::string> Batch(std::vector<std::string> more) const {
        std::vector<std::string> args = {"--batch", Path("a"), Path("b"), Path("out")};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

private:
    TempDir FDir;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(QuirnExtractReport, WritesThePageAndItsTwinAndLeavesTheOutputsAsTheyWere) {
    ReportTrees t;
    ProgramRun run = Extract(t.Batch({}), t.Dir());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string plain = FileBytes(t.Path("out/画面 #1.png")), plainBmp = FileBytes(t.Path("out/pic.png"));
    fs::remove_all(fs::u8path(t.Path("out")));

    // The report's folder is made on a first run, as OUTDIR is.
    run = Extract(t.Batch({"--report", t.Path("out/report/index.html"), "--level", "9"}), t.Dir());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(FileBytes(t.Path("out/画面 #1.png")) == plain);
    EXPECT_TRUE(FileBytes(t.Path("out/pic.png")) == plainBmp);
    EXPECT_TRUE(Contains(run.err, "report: " + t.Path("out/report/index.html"))) << run.err;
    const std::string html = FileBytes(t.Path("out/report/index.html"));
    EXPECT_TRUE(Contains(html, "画面 #1.png")) << html;
    EXPECT_TRUE(Contains(html, "Quirn report: 2 of 3 pairs differ"));
    const std::string json = FileBytes(t.Path("out/report/index.json"));
    EXPECT_TRUE(Contains(json, "\"counts\":{\"pairs\":3,\"identical\":1,\"differing\":2,\"failed\":0")) << json;
    EXPECT_TRUE(Contains(json, "{\"file\":\"画面 #1.png\",\"width\":6,\"height\":3,")) << json;

    // The difference picture is made for the report, --diff-image or not;
    // with it, the report's is a copy of the one the option asks for.
    // For the report it is the marks alone, on a transparent key, laid over
    // picture 1 by the page: here column 2 of "画面 #1.png", the third pair.
    int differences = 0;
    std::string marksFile;
    for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(t.Path("out/report/index-files")))) {
        const std::string name = entry.path().filename().string();
        differences += name.ends_with("-d.png");
        if (name == "0003-d.png") marksFile = entry.path().string();
    }
    EXPECT_EQ(differences, 2);
    int width = 0, height = 0;
    const std::vector<std::uint8_t> marks = ReadRgba(marksFile, width, height);
    ASSERT_EQ(width, 6);
    ASSERT_EQ(height, 3);
    for (int i = 0; i < 6 * 3; ++i) {
        const std::uint8_t* p = &marks[4 * static_cast<std::size_t>(i)];
        if (i % 6 == 2) EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 255) << i;
        else EXPECT_EQ(p[3], 0) << i;
    }
    run = Extract(t.Batch({"--report", t.Path("out/report/index.html"), "--diff-image", t.Path("diff")}), t.Dir());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(FileBytes(t.Path("out/report/index.html")), "-d.png"));
}

TEST(QuirnExtractReport, BadReportPathsStopTheRunBeforeAnyWork) {
    ReportTrees t;
    std::ofstream(fs::u8path(t.Path("file"))) << "x";
    fs::create_directories(fs::u8path(t.Path("folder.html")));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{t.Path("a/same.png"), t.Path("b/same.png"), t.Path("out.png"), "--report", t.Path("r.html")},
         2,
         "--report works with --batch or --base only"},
        {t.Batch({"--report", t.Path("a/same.png")}), 1, "same.png, a file of the run"},
        {t.Batch({"--report", t.Path("out/same.png")}), 1, "would replace"},
        {t.Batch({"--report", t.Path("file/r.html")}), 1, "cannot create the folder"},
        {t.Batch({"--report", t.Path("folder.html")}), 1, "is a folder"},
        {t.Batch({"--report", ""}), 2, "--report needs a file name"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Extract(c.args, t.Dir());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
        EXPECT_FALSE(Exists(t.Path("out"))) << c.says;  // nothing compared, nothing written
    }
    EXPECT_EQ(ReadPng(t.Path("a/same.png")).width, 5);
}

// A set's report: a card per differing variant with its piece's box, the
// base put beside the page once for every card, failures named.
TEST(QuirnExtractReport, ASetsReportShowsEveryVariantAgainstTheBase) {
    ReportTrees t;
    WritePng(t.Path("a/v2.png"), 6, 3, clBlue);
    WritePng(t.Path("a/v3.png"), 6, 3, clBlue, 4, clRed);
    const ProgramRun run = Extract(
        {"--base", t.Path("b/画面 #1.png"), "--out-dir", t.Path("out"), "--crop", "--reverse", "--report",
         t.Path("out/set.html"), t.Path("a/画面 #1.png"), t.Path("a/v2.png"), t.Path("a/v3.png"), t.Path("a/same.png")},
        t.Dir());
    EXPECT_EQ(run.status, 1) << run.err;  // same.png has another size
    const std::string html = FileBytes(t.Path("out/set.html"));
    for (const char* shown : {"画面 #1.png", "v2.png", "v3.png", "same.png", "5 × 4 against 6 × 3",
                              "cut to 1 × 3 at 2, 0", "cut to 1 × 3 at 4, 0"})
        EXPECT_TRUE(Contains(html, shown)) << shown;
    const std::string json = FileBytes(t.Path("out/set.json"));
    EXPECT_TRUE(Contains(json, "\"counts\":{\"pairs\":4,\"identical\":1,\"differing\":2,\"failed\":1")) << json;
    EXPECT_TRUE(Contains(json, "\"crop_x\":4")) << json;
    int bases = 0, marks = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(t.Path("out/set-files")))) {
        const std::string name = entry.path().filename().string();
        bases += name.ends_with("-2.png");
        marks += name.ends_with("-d.png");
    }
    EXPECT_EQ(bases, 1);
    EXPECT_EQ(marks, 2);
}
