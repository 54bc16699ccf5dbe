// The report on the disk: refused before any work when it cannot be
// written or would replace a file of the run; its pictures beside it; an
// older report replaced only by a whole new one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TempDir.h"
#include "io/PictureIO.h"
#include "imaging/Bitmap.h"
#include "report/Report.h"

using namespace quirn;
namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, since the failed stream yields no bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, so any nested path in a test can be written.
void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::u8path(path).parent_path());
    std::ofstream(fs::u8path(path), std::ios::binary) << text;
}

void Paint(TBitmap& picture, int w, int h, TColor colour) {
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) picture.SetPixel(x, y, colour);
}

void WritePng(const std::string& path, int w, int h, TColor colour) {
    TBitmap picture;
    Paint(picture, w, h, colour);
    MovePictureToFile(picture, path);
}

// The loader of pictures browsers cannot show: here, any ".bmp" is a 4 x 3 green picture.
void LoadGreen(const std::string& file, TBitmap& picture) {
    // Any other name throws, which is how c.tif below ends up not shown.
    if (file.ends_with(".bmp")) return Paint(picture, 4, 3, clLime);
    throw Exception("cannot read " + file);
}

// Lists every entry, files included; a missing folder gives an empty list through the ignored
// error code.
std::vector<std::string> RunFolders(const std::string& pictures) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fs::u8path(pictures), ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

// 4 × 3 = 12 pixels with 6 differing; picture 1, picture 2 and the output all lie in dir.
TReportPair DifferingPair(const TempDir& dir, const std::string& name, const std::string& second) {
    TReportPair pair;
    pair.Name = name;
    pair.Picture1 = dir.Path("a.png");
    pair.Picture2 = dir.Path(second);
    pair.Output = dir.Path("out.png");
    pair.Width = 4;
    pair.Height = 3;
    pair.Differing = 6;
    return pair;
}

}  // namespace

TEST(ReportFiles, RefusedBeforeAnythingIsWritten) {
    TempDir dir;
    WriteFile(dir.Path("in/a.png"), "png");
    WriteFile(dir.Path("in/b.json"), "json");
    WriteFile(dir.Path("file"), "x");
    fs::create_directories(fs::u8path(dir.Path("folder.html")));
    // The run's files: two inputs, and an output that does not exist yet.
    const std::vector<std::string> files = {dir.Path("in/a.png"), dir.Path("in/b.json"), dir.Path("out/new.png")};
    // Each page is refused: the same file as an input, also when reached through ".."; a page
    // whose JSON twin would replace b.json; the run's output; a page ending in .json; an existing
    // folder; and a folder that cannot be made because "file" is a regular file.
    const struct {
        std::string page, says;
    } cases[] = {
        {dir.Path("in/a.png"), "would replace"},    {dir.Path("in/../in/a.png"), "would replace"},
        {dir.Path("in/b.html"), "would replace"},  // its twin, b.json
        {dir.Path("out/new.png"), "would replace"}, {dir.Path("r.json"), "one file"},
        {dir.Path("folder.html"), "is a folder"},   {dir.Path("file/sub/report.html"), "cannot create the folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        try {
            // Construction alone must throw, before any pair is added.
            TReport report(c.page, files, LoadGreen);
            ADD_FAILURE() << "not refused";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Nothing was written: the inputs are intact, and neither a picture folder nor the output's
    // folder was made.
    EXPECT_EQ(ReadFile(dir.Path("in/a.png")), "png");
    EXPECT_EQ(ReadFile(dir.Path("in/b.json")), "json");
    EXPECT_FALSE(fs::exists(fs::u8path(dir.Path("in/a-files"))));
    EXPECT_FALSE(fs::exists(fs::u8path(dir.Path("out"))));
}

TEST(ReportFiles, AMissingFolderIsCreatedAndPicturesGoBesideThePage) {
    TempDir dir;
    WritePng(dir.Path("a.png"), 4, 3, clRed);
    WritePng(dir.Path("out.png"), 4, 3, clWhite);
    WriteFile(dir.Path("b.bmp"), "read by the loader");
    // Neither folder exists yet; the report makes both.
    const std::string page = dir.Path("new/deeper/report.html");
    {
        TReport report(page, {}, LoadGreen);
        TReportPair pair = DifferingPair(dir, "a <b>.png", "b.bmp");
        // The difference picture is written at the path the report hands out, so it already lies
        // in the run folder.
        WritePng(report.DifferenceFile(0), 4, 3, clRed);
        pair.Difference = report.DifferenceFile(0);
        report.AddPair(0, pair);
        TReportPair failed;
        failed.Name = "broken.png";
        failed.Error = "画像 1 (broken.png): damaged";
        report.AddPair(1, failed);
        // LoadGreen cannot read c.tif, so its picture 2 is reported as not shown and the pair
        // still counts as differing.
        TReportPair unreadable = DifferingPair(dir, "c.png", "c.tif");
        report.AddPair(2, unreadable);
        report.AddOneSided({"only.png", 2, ""});
        // The page does not exist before Write.
        report.Write({});
    }
    // One run folder, named by the report, under the picture folder derived from report.html.
    const std::vector<std::string> runs = RunFolders(dir.Path("new/deeper/report-files"));
    ASSERT_EQ(runs.size(), 1u);
    const std::string run = dir.Path("new/deeper/report-files/" + runs[0] + "/");
    // Per pair number: -1 is picture 1 copied as it is, -x the output, -2 picture 2 written as
    // PNG, -d the difference.
    EXPECT_EQ(ReadFile(run + "0001-1.png"), ReadFile(dir.Path("a.png")));
    EXPECT_EQ(ReadFile(run + "0001-x.png"), ReadFile(dir.Path("out.png")));
    ASSERT_TRUE(fs::exists(fs::u8path(run + "0001-2.png")));  // the BMP, as PNG
    ASSERT_TRUE(fs::exists(fs::u8path(run + "0001-d.png")));
    const std::string html = ReadFile(page);
    EXPECT_NE(html.find("report-files/" + runs[0] + "/0001-2.png"), std::string::npos);
    EXPECT_NE(html.find("a &lt;b&gt;.png"), std::string::npos);
    EXPECT_NE(html.find("picture 2 is not shown: cannot read"), std::string::npos);
    EXPECT_EQ(html.find("a <b>"), std::string::npos);
    // The JSON twin sits beside the page: of three pairs, a <b>.png and c.png differ and
    // broken.png failed.
    const std::string json = ReadFile(dir.Path("new/deeper/report.json"));
    EXPECT_NE(json.find("\"counts\":{\"pairs\":3,\"identical\":0,\"differing\":2,\"failed\":1,\"one_sided\":1"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"file\":\"only.png\",\"only_in\":2}"), std::string::npos);
}

TEST(ReportFiles, AnOlderReportStaysWholeUntilTheNewOneIsWritten) {
    TempDir dir;
    WritePng(dir.Path("a.png"), 4, 3, clRed);
    WritePng(dir.Path("b.png"), 4, 3, clBlue);
    WritePng(dir.Path("out.png"), 4, 3, clWhite);
    const std::string page = dir.Path("report.html");
    WriteFile(page, "older page");
    WriteFile(dir.Path("report-files/run-older/0001-1.png"), "older picture");
    WriteFile(dir.Path("report-files/keep.txt"), "not a run of ours");
    {
        // A run that never writes its page leaves the older report and no pictures of its own.
        TReport abandoned(page, {}, LoadGreen);
        // Leaving the scope without Write must leave the older page and its run folder as they
        // were, and add nothing.
        abandoned.AddPair(0, DifferingPair(dir, "a.png", "b.png"));
    }
    EXPECT_EQ(ReadFile(page), "older page");
    // run-older and keep.txt; nothing from the abandoned run.
    EXPECT_EQ(RunFolders(dir.Path("report-files")).size(), 2u);
    TReport report(page, {}, LoadGreen);
    report.AddPair(0, DifferingPair(dir, "a.png", "b.png"));
    // Adding a pair changes nothing of the older report.
    EXPECT_EQ(ReadFile(page), "older page");
    EXPECT_EQ(ReadFile(dir.Path("report-files/run-older/0001-1.png")), "older picture");
    report.Write({});
    EXPECT_NE(ReadFile(page).find("<!DOCTYPE html>"), std::string::npos);
    // Write removes the older run folder but leaves keep.txt, which is not a run folder.
    EXPECT_FALSE(fs::exists(fs::u8path(dir.Path("report-files/run-older"))));
    EXPECT_EQ(ReadFile(dir.Path("report-files/keep.txt")), "not a run of ours");
    EXPECT_EQ(RunFolders(dir.Path("report-files")).size(), 2u);  // keep.txt and the new run
}
