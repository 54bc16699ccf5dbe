// quirn-extract --batch on two small folder trees: nested folders, files on
// one side only, a damaged picture among good ones, Japanese names with
// spaces, a bitmap read through the plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "DecodedPng.h"
#include "PictureFiles.h"
#include "QuirnExtractRun.h"

using namespace quirn;

namespace {

const std::string kJapanese = "サブ フォルダ/画面 一覧.png";

class Trees {
public:
    Trees() {
        for (const char* side : {"first/", "second/"}) {
            const bool second = side[0] == 's';
            Write(side + std::string("top.png"), [&](const std::string& p) { WritePng(p, 5, 3, clLime); });
            Write(side + std::string("sub/deeper/diff.png"),
                  [&](const std::string& p) { WritePng(p, 6, 2, clBlue, second ? 4 : -1, clYellow); });
            Write(side + kJapanese, [&](const std::string& p) { WritePng(p, 3, 3, clGray, second ? 0 : -1, clRed); });
            Write(side + std::string("sub/pic.bmp"), [&](const std::string& p) { WriteBmp(p, 4, 4, clTeal, -1, 0); });
            Write(side + std::string("broken.png"), [&](const std::string& p) { WritePng(p, 4, 4, clRed); });
            Write(side + std::string("notes.txt"),
                  [&](const std::string& p) { std::ofstream(std::filesystem::u8path(p)) << "x"; });
        }
        Write("first/only1.png", [&](const std::string& p) { WritePng(p, 2, 2, clRed); });
        Write("second/sub/only2.png", [&](const std::string& p) { WritePng(p, 2, 2, clRed); });
        std::string bytes = FileBytes(Path("first/broken.png"));
        bytes[bytes.size() / 2] ^= 0x55;
        std::ofstream(std::filesystem::u8path(Path("first/broken.png")), std::ios::binary) << bytes;
    }

    // A path below the trees' folder, with the platform's delimiters.
    std::string Path(std::string relative) const {
        std::replace(relative.begin(), relative.end(), '/', PathDelimiter());
        return FDir.Path(relative);
    }
    static std::string Native(std::string relative) {
        std::replace(relative.begin(), relative.end(), '/', PathDelimiter());
        return relative;
    }
    const TempDir& Dir() const { return FDir; }

    // Every file below folder, relative, sorted.
    std::vector<std::string> FilesBelow(const std::string& folder) const {
        std::vector<std::string> files;
        const auto root = std::filesystem::u8path(Path(folder));
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_regular_file()) {
                const auto u8 = entry.path().lexically_relative(root).generic_u8string();
                files.emplace_back(u8.begin(), u8.end());
            }
        std::sort(files.begin(), files.end());
        return files;
    }

private:
    template <class F>
    void Write(const std::string& relative, F&& write) {
        const std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::u8path(path).parent_path());
        write(path);
    }
    TempDir FDir;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(QuirnExtractBatch, ComparesEveryPairAndReportsTheRest) {
    Trees t;
    const ProgramRun run = Extract({"--batch", t.Path("first"), t.Path("second"), t.Path("out")}, t.Dir());
    EXPECT_EQ(run.status, 1) << run.err;  // one pair failed
    EXPECT_EQ(run.out, "");

    // Every good pair written, nothing else: no output for the damaged one,
    // no temporary files, the bitmap's output named .png.
    const std::vector<std::string> expected = {"sub/deeper/diff.png", "sub/pic.png", "top.png", kJapanese};
    EXPECT_EQ(t.FilesBelow("out"), expected);
    const Decoded diff = ReadPng(t.Path("out/sub/deeper/diff.png"));
    ASSERT_EQ(diff.width, 6);
    EXPECT_EQ(diff.rgb[3 * 4], 255);  // column 4 differed: white
    EXPECT_EQ(diff.rgb[3 * 4 + 2], 255);
    EXPECT_EQ(diff.rgb[3 * 5 + 2], 255);  // blue kept
    EXPECT_EQ(diff.rgb[3 * 5], 0);
    EXPECT_EQ(ReadPng(t.Path("out/" + kJapanese)).width, 3);

    // A line per pair (standard error is a file here), then the summary.
    const std::string& err = run.err;
    EXPECT_TRUE(Contains(err, "] failed " + t.Native("broken.png") + ": ")) << err;
    EXPECT_TRUE(Contains(err, "invalid pieces of data (crc error)")) << err;
    EXPECT_TRUE(Contains(err, "] differs " + t.Native("sub/deeper/diff.png") + ": 2 pixels differ")) << err;
    EXPECT_TRUE(Contains(err, "] differs " + t.Native(kJapanese) + ": 3 pixels differ")) << err;
    EXPECT_TRUE(Contains(err, "] identical " + t.Native("sub/pic.bmp") + "\n")) << err;
    EXPECT_TRUE(Contains(err, "[5/5] ")) << err;
    EXPECT_TRUE(Contains(err, "pairs: 5, identical: 2, differing: 2, failed: 1, on one side only: 2\n")) << err;
    EXPECT_TRUE(Contains(err, "only in " + t.Path("first") + ": only1.png\n")) << err;
    EXPECT_TRUE(Contains(err, "only in " + t.Path("second") + ": " + t.Native("sub/only2.png") + "\n")) << err;
    EXPECT_FALSE(Contains(err, "notes.txt"));

    // The same bytes as a single run of that pair.
    const ProgramRun single = Extract(
        {t.Path("first/sub/deeper/diff.png"), t.Path("second/sub/deeper/diff.png"), t.Path("single.png")}, t.Dir());
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_TRUE(FileBytes(t.Path("single.png")) == FileBytes(t.Path("out/sub/deeper/diff.png")));
}

TEST(QuirnExtractBatch, JsonLinesAndExitCodes) {
    Trees t;
    std::filesystem::remove(std::filesystem::u8path(t.Path("first/broken.png")));
    std::filesystem::remove(std::filesystem::u8path(t.Path("second/broken.png")));
    const std::string first = t.Path("first"), second = t.Path("second"), out = t.Path("out");

    ProgramRun run =
        Extract({"--stats=json", first, "--fail-on-difference", second, "--jobs", "1", out, "--batch"}, t.Dir());
    EXPECT_EQ(run.status, 3) << run.err;
    std::string diffName = t.Native("sub/deeper/diff.png");
    for (std::size_t at = 0; (at = diffName.find('\\', at)) != std::string::npos; at += 2) diffName.insert(at, "\\");
    EXPECT_TRUE(Contains(run.out, "{\"file\":\"" + diffName +
                                      "\",\"width\":6,\"height\":2,\"pixels\":12,\"equal\":10,\"differing\":2,"
                                      "\"differing_percent\":16.666667}\n"))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "{\"file\":\"only1.png\",\"only_in\":1}\n")) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 6);  // four pairs, two files alone

    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--batch", first, second, out}, 0},  // differences alone do not fail
        {{"--batch", "--tolerance", "255", "--fail-on-difference", first, second, out}, 3},  // one-sided files
        {{"--batch", "--fail-on-difference", first, first, out}, 0},
        {{"--batch", t.Path("nowhere"), second, out}, 1},
    };
    for (const auto& c : cases) {
        run = Extract(c.args, t.Dir());
        EXPECT_EQ(run.status, c.status) << c.args[1] << " " << run.err;
    }
    EXPECT_TRUE(Contains(run.err, "folder not found: " + t.Path("nowhere"))) << run.err;
}

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// Ctrl+C during a batch or a set: the pairs under way are finished, no
// others begun, and the output folder holds only complete pictures.
TEST(QuirnExtractBatch, InterruptLeavesOnlyCompleteOutputs) {
    TempDir dir;
    const auto one = std::filesystem::u8path(dir.Path("one")), two = std::filesystem::u8path(dir.Path("two"));
    std::filesystem::create_directories(one);
    std::filesystem::create_directories(two);
    WritePng(dir.Path("one/0.png"), 900, 900, clNavy, 3, clRed);
    WritePng(dir.Path("two/0.png"), 900, 900, clNavy);
    const int pairs = 40;
    std::vector<std::string> variants;
    for (int i = 1; i < pairs; ++i) {
        std::filesystem::copy_file(one / "0.png", one / (std::to_string(i) + ".png"));
        std::filesystem::copy_file(two / "0.png", two / (std::to_string(i) + ".png"));
    }
    for (int i = 0; i < pairs; ++i) variants.push_back(dir.Path("one/" + std::to_string(i) + ".png"));
    const std::vector<std::string> batch = {"--batch", dir.Path("one"), dir.Path("two"), dir.Path("out")};
    std::vector<std::string> set = {"--base", dir.Path("two/0.png"), "--out-dir", dir.Path("out")};
    set.insert(set.end(), variants.begin(), variants.end());
    const struct {
        std::vector<std::string> args;
        std::string summary;  // the line that counts what was done
    } runs[] = {{batch, "pairs: 40, identical: 0, differing: "}, {set, "variants: 40, identical: 0, differing: "}};
    for (const auto& run : runs) {
        std::filesystem::remove_all(std::filesystem::u8path(dir.Path("out")));
        // A file of each run's own: the wait below must not see the last run's lines.
        const std::string program = Program(), errFile = dir.Path(run.summary.substr(0, 4) + "-stderr.txt");
        std::vector<std::string> argv = {program, "--jobs", "2"};
        argv.insert(argv.end(), run.args.begin(), run.args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            ::execv(program.c_str(), pointers.data());
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        // Wait for the first pair to be reported, then interrupt.
        for (int i = 0; i < 6000 && FileBytes(errFile).find("[1/") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(child, SIGINT);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = FileBytes(errFile);
        EXPECT_NE(err.find("interrupted: "), std::string::npos) << err;

        int written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(dir.Path("out")))) {
            const Decoded d = ReadPng(entry.path().string());
            EXPECT_EQ(d.width, 900) << entry.path();  // a complete PNG, not a temporary file
            EXPECT_EQ(entry.path().extension(), ".png");
            ++written;
        }
        EXPECT_LT(written, pairs);
        EXPECT_NE(err.find(run.summary + std::to_string(written) + ","), std::string::npos) << err;
    }
}
#endif

// An output folder among the inputs is refused before anything is read or
// written when an output would replace a picture of either tree; where no
// output meets an input, it is no reason to refuse.
TEST(QuirnExtractBatch, OutputsThatWouldReplaceInputsAreRefused) {
    const struct {
        const char* out;
        const char* replaced;  // the tree of the input named, or null: the batch runs
    } cases[] = {
        {"first", "first"},
        {"second/.", "second"},
        {"first/sub/..", "first"},
        {"second/sub", nullptr},  // sub/pic.png is no input: sub/pic.bmp is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        Trees t;
        const std::string before = FileBytes(t.Path("first/top.png")) + FileBytes(t.Path("second/top.png"));
        const ProgramRun run = Extract({"--batch", t.Path("first"), t.Path("second"), t.Path(c.out)}, t.Dir());
        if (!c.replaced) {
            EXPECT_EQ(run.status, 1) << run.err;  // the damaged pair
            EXPECT_TRUE(Contains(run.err, "pairs: 5,")) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(Contains(run.err, "would replace the input " + t.Path(c.replaced) + PathDelimiter())) << run.err;
        EXPECT_FALSE(Contains(run.err, "pairs:")) << run.err;
        EXPECT_EQ(FileBytes(t.Path("first/top.png")) + FileBytes(t.Path("second/top.png")), before);
    }
}

// The JUnit file and the summary CI reads, checked by readers no one here
// wrote (junitparser, Python-Markdown): a case per pair and per file on one
// side, each outcome counted, every link of the summary leading to a card.
TEST(QuirnExtractBatch, WritesJUnitAndASummaryForCi) {
    Trees t;
    const std::string first = t.Path("first"), second = t.Path("second"), out = t.Path("out");
    const std::string junit = t.Path("ci/junit.xml"), summary = t.Path("ci/summary.md");
    ProgramRun run = Extract({"--batch", first, second, out, "--fail-on-difference", "--report",
                              t.Path("r/report.html"), "--junit", junit, "--summary", summary},
                             t.Dir());
    EXPECT_EQ(run.status, 1) << run.err;  // the damaged pair failed
    const std::string xml = FileBytes(junit), markdown = FileBytes(summary);
    EXPECT_TRUE(Contains(xml, "tests=\"7\" failures=\"4\" errors=\"1\" skipped=\"0\"")) << xml;
    EXPECT_TRUE(Contains(xml, "[[ATTACHMENT|" + t.Path("r/") + "report-files/run-")) << xml;
    EXPECT_TRUE(Contains(markdown, "### Quirn: 2 of 5 pairs differ")) << markdown;
    EXPECT_TRUE(Contains(markdown, "](../r/report.html#pair-1)")) << markdown;
#ifndef _WIN32
    const ProgramRun check = RunProgram(
        "/usr/bin/python3", {QUIRN_SOURCE_DIR "/tests/report/check-ci-files.py", junit, summary, "7", "4", "1", "0"},
        t.Dir().Path("check.out"), t.Dir().Path("check.err"));
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_TRUE(Contains(check.out, "2 links\nok")) << check.out;
#endif

    // Without the page: the same counts, files on one side skipped, no links.
    run = Extract({"--batch", first, second, out, "--junit", junit, "--summary", summary}, t.Dir());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(FileBytes(junit), "tests=\"7\" failures=\"2\" errors=\"1\" skipped=\"2\""))
        << FileBytes(junit);
    EXPECT_FALSE(Contains(FileBytes(junit), "ATTACHMENT"));
    EXPECT_FALSE(Contains(FileBytes(summary), "]("));
    EXPECT_FALSE(Exists(t.Path("ci/report-files")));

    // A CI file that would replace an input, or the other CI file: refused
    // before any work.
    const std::string top = t.Path("first/top.png");
    const std::string before = FileBytes(top);
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--junit", top}, {"--summary", top}, {"--junit", junit, "--summary", junit}}) {
        std::vector<std::string> args = {"--batch", first, second, t.Path("out2")};
        args.insert(args.end(), extra.begin(), extra.end());
        run = Extract(args, t.Dir());
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_FALSE(Exists(t.Path("out2")));
    }
    EXPECT_TRUE(FileBytes(top) == before);
}

// White pages keep white pixels, which the key makes transparent: a batch
// says so once, with the count, where a single run warns for its pair.
TEST(QuirnExtractBatch, KeptPixelsOfTheBackgroundAreToldOnceForTheBatch) {
    TempDir dir;
    for (const char* side : {"first", "second"}) {
        std::filesystem::create_directories(std::filesystem::u8path(dir.Path(side)));
        for (const char* name : {"a.png", "b.png", "c.png"})
            WritePng(dir.Path(std::string(side) + PathDelimiter() + name), 4, 3, clWhite);
    }
    WritePng(dir.Path(std::string("first") + PathDelimiter() + "d.png"), 4, 3, clRed);
    WritePng(dir.Path(std::string("second") + PathDelimiter() + "d.png"), 4, 3, clRed);
    const ProgramRun run = Extract({"--batch", dir.Path("first"), dir.Path("second"), dir.Path("out")}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "\n3 pairs keep pixels of the background colour; see --background auto\n"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "will be transparent")) << run.err;
}

// Pairs just within and just beyond each budget: within, a pair passes
// --fail-on-difference and JUnit and is marked so in its JSON line; beyond,
// it fails as any differing pair does.
TEST(QuirnExtractBatch, PairsWithinTheBudgetPass) {
    TempDir dir;
    const struct {
        const char* name;
        int width, height;  // one column differs: height pixels, 100 / width percent
    } pairs[] = {{"a.png", 100, 4}, {"b.png", 100, 5}, {"c.png", 100, 6},
                 {"d.png", 20, 3},  {"e.png", 10, 3},  {"same.png", 10, 3}};
    for (const auto& p : pairs)
        for (const char* side : {"first", "second"}) {
            std::filesystem::create_directories(std::filesystem::u8path(dir.Path(side)));
            const bool differs = side[0] == 's' && std::string(p.name) != "same.png";
            WritePng(dir.Path(std::string(side) + PathDelimiter() + p.name), p.width, p.height, clBlue,
                     differs ? 0 : -1, clRed);
        }
    const struct {
        std::vector<std::string> budget;
        std::vector<std::string> over;  // the pairs that fail
    } cases[] = {
        {{"--max-differing", "5"}, {"c.png"}},
        {{"--max-differing-percent", "5"}, {"e.png"}},
        {{"--max-differing", "5", "--max-differing-percent", "5"}, {"c.png", "e.png"}},
        {{"--max-differing", "6", "--max-differing-percent", "10"}, {}},
        {{}, {"a.png", "b.png", "c.png", "d.png", "e.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget.empty() ? "no budget" : c.budget[0] + " " + c.budget[1]);
        std::vector<std::string> args = {"--batch",      dir.Path("first"),      dir.Path("second"), dir.Path("out"),
                                         "--stats=json", "--fail-on-difference", "--junit",          dir.Path("j.xml")};
        args.insert(args.end(), c.budget.begin(), c.budget.end());
        const ProgramRun run = Extract(args, dir);
        EXPECT_EQ(run.status, c.over.empty() ? 0 : 3) << run.err;
        const std::size_t within = 5 - c.over.size();
        std::size_t marked = 0;
        for (std::size_t at = 0; (at = run.out.find("\"within_budget\":true", at)) != std::string::npos; ++at) ++marked;
        EXPECT_EQ(marked, c.budget.empty() ? 0 : within) << run.out;
        const std::string xml = FileBytes(dir.Path("j.xml"));
        EXPECT_TRUE(Contains(xml, "tests=\"6\" failures=\"" + std::to_string(c.over.size()) + "\"")) << xml;
        for (const std::string& name : c.over)
            EXPECT_TRUE(Contains(xml, "name=\"" + name + "\">\n<failure")) << name << "\n" << xml;
        if (!c.budget.empty()) {
            EXPECT_TRUE(Contains(run.err, "within budget: " + std::to_string(within) + "\n")) << run.err;
        }
    }
}
