/*
 * Keeps a report's files on the disk for one run. The constructor checks the page's name against
 * its twin and the run's files, probes both for writing and creates a new run folder under the
 * picture folder. AddPair, which may run on several threads, copies or converts a differing pair's
 * pictures there and records the entry under FLock. Write sorts the content, replaces the page and
 * then its twin, and only then deletes the other run folders; if the page was never written, the
 * destructor deletes this run's folder instead.
 */
#include "report/Report.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <random>

#include "io/PictureIO.h"
#include "imaging/Bitmap.h"
#include "platform/files/ReplaceFile.h"
#include "platform/SysUtils.h"
#include "report/ReportJson.h"
#include "report/ReportPage.h"

namespace quirn {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::string& name) { return fs::u8path(name); }

std::string Utf8(const fs::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// Whether two names lead to one file: the same file where both exist (links
// and letter case as the system sees them), else the same absolute path.
bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // Errors are swallowed: a name whose check fails counts as not existing, and the comparison of
    // the weakly canonical paths decides.
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

// The twin of page: its extension (if any) becomes ".json".
std::string TwinName(const std::string& page) { return ChangeFileExt(page, ".json"); }

bool BrowserShows(const std::string& fileName) {
    const std::string ext = LowerCase(ExtractFileExt(fileName));
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".webp";
}

// A folder name that is new for each run: "run-20261217-120005-3fa9c1".
std::string RunFolderName() {
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "run-00000000-000000";
    if (const std::tm* utc = std::gmtime(&now)) std::strftime(stamp, sizeof stamp, "run-%Y%m%d-%H%M%S", utc);
    std::random_device random;
    // The low 24 random bits as six hex digits make a clash between two runs started in the same
    // second unlikely.
    return std::string(stamp) + "-" + IntToHex(random() & 0xFFFFFFu, 6);
}

// Raises the report's error when fileName cannot be replaced (a temporary
// file in its folder is made and removed).
void ProbeWritable(const std::string& fileName) {
    try {
        // Constructing the replacement file is the whole probe; its failure is reworded so that it
        // names the report.
        TReplacementFile probe(fileName);
    } catch (const std::exception& e) {
        throw Exception("cannot write the report " + fileName + ": " + e.what());
    }
}

std::string Index(std::size_t index) {
    std::string text = std::to_string(index + 1);
    // Index 6 gives "0007" and index 12344 gives "12345": numbering starts at one and is padded to
    // at least four digits, so names sort in order up to 9999.
    return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

}  // namespace

std::string PictureFolderName(const std::string& page) {
    const std::string name = ExtractFileName(page);
    // For "My Report.html" the stem "My Report" becomes "My_Report", so the folder is
    // "My_Report-files".
    std::string stem = name.substr(0, name.size() - ExtractFileExt(name).size());
    std::string safe;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const char c = stem[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        // One "_" for each character, not each byte of it.
        if (plain) safe += c;
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) safe += '_';
    }
    return (safe.empty() ? "report" : safe) + "-files";
}

TReport::TReport(const std::string& page, const std::vector<std::string>& files, TPictureLoader load)
    : FPage(page),
      FJson(TwinName(page)),
      FLoad(std::move(load)) {
    // An empty page clears the twin's name too, so JsonFile is empty and no folder is made.
    if (FPage.empty()) {
        FJson.clear();
        return;
    }
    if (DirectoryExists(FPage)) throw Exception("the report " + FPage + " is a folder; name a file, as report.html");
    // All checks of the names come before any folder is created, so a refused name leaves nothing
    // on the disk.
    if (SameFile(PathOf(FPage), PathOf(FJson)))
        throw Exception("the report " + FPage + " and its JSON twin would be one file; name it as report.html");
    for (const std::string& file : files)
        for (const std::string* mine : {&FPage, &FJson})
            if (SameFile(PathOf(*mine), PathOf(file)))
                throw Exception("the report's file " + *mine + " would replace " + file + ", a file of the run");
    FFolder = ExtractFilePath(FPage);
    if (!FFolder.empty() && !ForceDirectories(FFolder)) throw Exception("cannot create the folder " + FFolder);
    ProbeWritable(FPage);
    ProbeWritable(FJson);
    FRunName = RunFolderName();
    FRunRelative = PictureFolderName(FPage) + "/" + FRunName;
    const std::string run = Utf8(PathOf(FFolder + FRunRelative));
    if (!ForceDirectories(run)) throw Exception("cannot create the report's picture folder " + run);
}

TReport::~TReport() {
    if (FWritten || FPage.empty()) return;
    std::error_code ignored;
    fs::remove_all(PathOf(FFolder + FRunRelative), ignored);
}

std::string TReport::DifferenceFile(std::size_t index) const {
    if (FPage.empty()) return "";
    return Utf8(PathOf(FFolder + FRunRelative + "/" + Index(index) + "-d.png"));
}

TReport::TPlaced TReport::PutBeside(const std::string& source, const std::string& name, bool copyAsIs) {
    try {
        // Extractions and difference pictures are copied whatever their format; pictures 1 and 2
        // are copied only when browsers show them, and otherwise are loaded and written as PNG.
        const bool asIs = copyAsIs || BrowserShows(source);
        const std::string relative =
            FRunRelative + "/" + name + (asIs ? LowerCase(ExtractFileExt(source)) : std::string(".png"));
        const std::string target = Utf8(PathOf(FFolder + relative));
        if (asIs) {
            CopyPictureFile(source, target);
        } else {
            TBitmap picture;
            FLoad(source, picture);
            MovePictureToFile(picture, target, 1, {1, false});
        }
        return {relative, ""};
    } catch (const std::exception& e) {
        // Any failure becomes the error text that Place turns into the card's note, so one picture
        // that cannot be put there does not stop the pair.
        return {"", e.what()};
    }
}

std::string TReport::Place(const std::string& source, const std::string& name, const char* role, bool copyAsIs,
                           std::string& note) {
    if (source.empty()) return "";
    // A picture shown on several cards (the base of a set) is put there
    // once: the first pair to need it places it, the others wait for it.
    std::promise<TPlaced> promise;
    std::shared_future<TPlaced> placed;
    bool mine = false;
    {
        const std::lock_guard<std::mutex> hold(FLock);
        // try_emplace under the lock picks one owner for each source. PutBeside then runs outside
        // the lock, so different sources are placed in parallel, while later pairs with this
        // source block in get until the owner sets the value.
        const auto [at, fresh] = FPlaced.try_emplace(source);
        if (fresh) at->second = promise.get_future().share();
        mine = fresh;
        placed = at->second;
    }
    // The path is the one the first pair chose, so a shared picture keeps that pair's number in
    // its file name.
    if (mine) promise.set_value(PutBeside(source, name, copyAsIs));
    const TPlaced& result = placed.get();
    if (!result.Error.empty()) note += std::string(note.empty() ? "" : " ") + role + " is not shown: " + result.Error;
    return result.Relative;
}

void TReport::AddPair(std::size_t index, TReportPair pair) {
    TReportEntry entry;
    if (pair.Differs() && !FPage.empty()) {
        const std::string name = Index(index);
        TShownPictures& shown = entry.Shown;
        shown.Picture1 = Place(pair.Picture1, name + "-1", "picture 1", false, shown.Note);
        shown.Picture2 = Place(pair.Picture2, name + "-2", "picture 2", false, shown.Note);
        shown.Extraction = Place(pair.Output, name + "-x", "the extraction", true, shown.Note);
        // A difference picture already written at DifferenceFile(index) is referenced without
        // copying; one written anywhere else is copied like the extraction.
        if (!pair.Difference.empty() && pair.Difference == DifferenceFile(index))
            shown.Difference = FRunRelative + "/" + name + "-d.png";
        else shown.Difference = Place(pair.Difference, name + "-d", "the difference picture", true, shown.Note);
    }
    entry.Pair = std::move(pair);
    // Placing runs before the lock is taken, and the lock guards only the push, so slow copies on
    // different threads overlap.
    const std::lock_guard<std::mutex> hold(FLock);
    FContent.Pairs.push_back(std::move(entry));
}

void TReport::AddOneSided(TOneSided one) {
    const std::lock_guard<std::mutex> hold(FLock);
    FContent.OneSided.push_back(std::move(one));
}

void TReport::Write(const TReportRun& run) {
    const std::lock_guard<std::mutex> hold(FLock);
    FContent.Run = run;
    // Sorting happens even with no page, so that Content is in the page's order for the JUnit file
    // and the summary.
    SortForPage(FContent.Pairs);
    std::sort(FContent.OneSided.begin(), FContent.OneSided.end(), [](const TOneSided& a, const TOneSided& b) {
        return a.Side != b.Side ? a.Side < b.Side : a.Name < b.Name;
    });
    if (FPage.empty()) return;
    // FWritten becomes true once the page commits, so from then on the destructor keeps this run's
    // pictures that the new page points to.
    const std::string files[2][2] = {{FPage, ReportPage(FContent, NewNonce())}, {FJson, ReportJson(FContent)}};
    for (const auto& [name, text] : files) {
        TReplacementFile file(name);
        file.WriteBuffer(text.data(), text.size());
        if (!file.Commit()) throw Exception("cannot write the report " + name);
        FWritten = true;
    }
    RemoveOlderRuns();
}

void TReport::RemoveOlderRuns() const {
    const fs::path runs = PathOf(FFolder + PictureFolderName(FPage));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(runs, error)) {
        const std::string name = Utf8(entry.path().filename());
        std::error_code ignored;
        // Only folders named "run-" other than this run's are removed, so other entries in the
        // picture folder stay; errors are ignored.
        if (name.rfind("run-", 0) == 0 && name != FRunName && entry.is_directory(ignored))
            fs::remove_all(entry.path(), ignored);
    }
}

}  // namespace quirn
