// The report of a run on the disk: the page (FILE.html), its JSON twin
// (FILE.json) and, in FILE-files/ beside them, the pictures of the
// differing pairs. Each run writes its pictures into a folder of its own
// there (run-DATE-TIME-RANDOM), so that an older report stays whole until
// the new page replaces it; the folders of older runs are removed after.
//
// Made before any work of the run, so that a report that cannot be written
// fails the run at once. Pairs may be added from several threads.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "report/ReportData.h"

namespace quirn {

class TBitmap;

class TReport {
public:
    // Reads a picture that browsers cannot show (BMP, TIFF: what plug-ins
    // read), so that it can be written as PNG; raises when it cannot.
    using TPictureLoader = std::function<void(const std::string& fileName, TBitmap& picture)>;

    // Checks page and prepares its folders; an empty page keeps the pairs
    // only (for the JUnit file and the summary), with no page, twin or
    // pictures. Raises an Exception whose
    // message names the file and the cause when page is a folder, when it or
    // its twin is one of files (the run's inputs and outputs) or one another,
    // or when its folder cannot be created or written.
    TReport(const std::string& page, const std::vector<std::string>& files, TPictureLoader load);
    // Removes this run's pictures unless the page was written.
    ~TReport();
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    // Where the difference picture of the pair numbered index (unique in
    // the run) is to be written, among this run's pictures.
    std::string DifferenceFile(std::size_t index) const;

    // Keeps the pair for the page. A differing pair's pictures are first put
    // beside the page, on the calling thread: picture 1 and 2 copied (or
    // written as PNG when browsers cannot show them; a file already put
    // there for another pair is used again), the extraction copied,
    // the difference picture used where DifferenceFile put it. A picture
    // that cannot be put there is left out with a note on the card.
    void AddPair(std::size_t index, TReportPair pair);
    void AddOneSided(TOneSided one);

    // Writes the page and then its twin, each replacing an older file only
    // when whole; then removes older runs' pictures. Raises an Exception
    // naming the file when either cannot be written.
    void Write(const TReportRun& run);

    const std::string& PageFile() const { return FPage; }
    // The pairs in the page's order, once Write has run.
    const TReportContent& Content() const { return FContent; }
    const std::string& JsonFile() const { return FJson; }

private:
    // A picture put beside the page: its path relative to the page's
    // folder, or why it could not be put there.
    struct TPlaced {
        std::string Relative, Error;
    };
    // Puts one picture beside the page as name + extension; returns its path
    // relative to the page's folder, or adds to note and returns "".
    std::string Place(const std::string& source, const std::string& name, const char* role, bool copyAsIs,
                      std::string& note);
    TPlaced PutBeside(const std::string& source, const std::string& name, bool copyAsIs);
    void RemoveOlderRuns() const;

    std::string FPage, FJson;
    std::string FFolder;       // the page's folder, ending in a delimiter
    std::string FRunName;      // this run's picture folder
    std::string FRunRelative;  // the same from the page's folder, "/" between folders
    TPictureLoader FLoad;
    TReportContent FContent;
    std::map<std::string, std::shared_future<TPlaced>> FPlaced;  // by source file
    std::mutex FLock;
    bool FWritten = false;
};

// The name of the picture folder beside page: its file name without the
// extension, every character but ASCII letters, digits, "-", "_" and "."
// as "_", then "-files".
std::string PictureFolderName(const std::string& page);

}  // namespace quirn
