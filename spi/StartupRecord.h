// The record a program keeps while it loads its plug-ins at start-up, so
// that a plug-in that hangs or ends the process while it loads cannot lock
// the user out: before each plug-in is loaded its path is written to the
// record; when loading has finished the record is removed. A record found
// at the next start names the plug-in that start never got past.
#pragma once

#include <string>

namespace quirn {

class TStartupRecord {
public:
    // The record file, beside the settings file.
    explicit TStartupRecord(std::string fileName) : FFileName(std::move(fileName)) {}

    // The plug-in the previous start was loading when it ended; "" after a
    // clean start (or at the first).
    std::string Unfinished() const;
    // Notes that path is about to be loaded; on disk before it returns.
    void Loading(const std::string& path);
    // Loading has finished: the record goes.
    void Finished();

private:
    std::string FFileName;
};

}  // namespace quirn
