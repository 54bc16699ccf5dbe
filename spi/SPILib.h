// TSpiLib32: the registry of picture plug-ins. It finds the plug-in files
// of a folder, keeps the picture plug-ins (API version "00IN") with their
// descriptions, and decodes a picture through the first registered plug-in
// that accepts it and delivers it: a plug-in that accepts a picture and then
// fails does not hide the plug-ins after it, which are asked in turn.
//
// The registry owns its plug-ins (TPicPlug, whichever way they run) and
// keeps each module loaded until it is destroyed. It never trusts what a
// plug-in hands back: the information and pixel blocks are checked against
// the sizes of their handles, and a plug-in that accepts a picture and then
// delivers nothing usable ends the decode in a refusal, which names the
// plug-in; when no accepting plug-in delivers, the decode raises every
// plug-in's answer at once.
//
// A plug-in that faults is never called again in this run: while
// registering, it is left out and the fault is kept in Faults(); while
// decoding, the decode ends with EPlugInFault. Either way the message names
// the module and the call.
//
// Modules built for the other processor, and with isolation every module,
// run in a plug-in host process of their processor (HostLink.h) found beside
// the program, one for each processor. A plug-in host that fails takes its
// plug-ins out of use, with the fault message's words.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"
#include "platform/Classes.h"
#include "platform/files/Streams.h"
#include "platform/StringList.h"
#include "spi/HostLink.h"
#include "spi/MemoryImage.h"
#include "spi/PicPlug.h"
#include "spi/PlugInCall.h"
#include "spi/PlugInMessages.h"
#include "spi/SpiPlugin.h"

namespace quirn {

// How plug-ins are hosted: which run in a plug-in host process, where the
// plug-in host programs are, and the time limits of calls into them.
struct TPlugInHosting {
    bool Isolate = false;          // this program's own kind in a plug-in host too
    std::string PlugInHostFolder;  // ends in a delimiter; empty: beside the program
    THostLimits Limits;
};

// Archive plug-ins are not registered; the type exists for the empty list.
using TArcPlug = TPicPlug;

class TSpiLib32 : public TComponent {
public:
    explicit TSpiLib32(TComponent* owner);
    ~TSpiLib32() override;

    // Set before registering.
    void SetHosting(const TPlugInHosting& hosting) { FHosting = hosting; }
    // Called with each path just before its module is loaded.
    std::function<void(const std::string& path)> OnLoading;
    // Paths that registration passes over without loading them.
    std::vector<std::string> LeftOut;
    // The plug-in host program for modules of machine ("x86", "x86_64").
    static std::string PlugInHostName(const std::string& machine);

    // Registers the plug-in files (*.spi, *.sph) of folder, which ends in a
    // path delimiter.
    void LoadPlugIns(const std::string& folder);
    // Loads each module of paths and registers the picture plug-ins.
    void RegisterPlugIns(const TStrings& paths);
    // Unloads every plug-in and frees every record.
    void FreePlugIns();
    // Appends each registered plug-in's description to list (emptied first
    // when clear is true).
    void ListPicPlugIns(TStrings& list, bool clear);

    // Decoding. The bitmap changes only when a plug-in accepts the picture;
    // none accepting, or an empty input, leaves it as it was. A file that
    // cannot be read raises the platform's file error before any plug-in is
    // asked.
    void DecodeFile(const std::string& fileName, TBitmap& bitmap);
    void DecodeStream(TStream& stream, TBitmap& bitmap);
    void DecodeMemory(const void* buffer, std::size_t size, TBitmap& bitmap);
    // What every decode does with the two handles a plug-in's GetPicture
    // delivered: takes them over (they are freed on every way out), checks
    // both against the sizes of their handles and copies the picture into
    // bitmap. Output that is missing or unusable raises EPlugInRefusal
    // naming fileName, with bitmap unchanged.
    // result is what GetPicture returned, named in the message when it is
    // not success.
    static void DeliverPicture(spi::THandle info, spi::THandle bits, TBitmap& bitmap, const std::string& fileName = "",
                               int result = spi::spiSuccess);

    const std::string& AFilter() const { return FAFilter; }
    const std::string& PFilter() const { return FPFilter; }
    TStrings& ArcPlugInList() const { return *FArcPlugInList; }
    TStrings& PicPlugInList() const { return *FPicPlugInList; }
    const std::vector<std::unique_ptr<TPicPlug>>& PicPlugs() const { return FPicPlugs; }
    // The faults met while registering and listing, one message each, in order.
    const std::vector<std::string>& Faults() const { return FFaults; }
    // How many module paths registration was offered, and those of them that
    // could not be loaded at all (not a module, or one for another processor).
    std::size_t Offered() const { return FOffered; }
    const std::vector<std::string>& NotLoaded() const { return FNotLoaded; }

    const char* ClassName() const override { return "TSpiLib32"; }

private:
    // The plug-in of path wherever it is to run, or null when it is none;
    // a fault raises EPlugInFault.
    std::unique_ptr<TPicPlug> LoadPicPlug(const std::string& path);
    // Where path runs: "" in this process, else the processor of its
    // plug-in host.
    std::string PlugInHostMachine(const std::string& path) const;
    // The plug-in host for machine, started when there is none; null when it
    // cannot start (path is then left out and named later, once).
    std::shared_ptr<THostLink> PlugInHost(const std::string& machine, const std::string& path);
    void ReportPlugInHostsNotStarted();
    void DecodeImage(const TMemoryImage& image, TBitmap& bitmap);
    // Asks plug to decode image into bitmap; false, with its answer in
    // answers, when it does not accept image or does not deliver it.
    bool TryPlugIn(TPicPlug& plug, const TMemoryImage& image, TBitmap& bitmap,
                   std::vector<std::exception_ptr>& answers);

    std::vector<std::unique_ptr<TPicPlug>> FPicPlugs;
    std::vector<std::unique_ptr<TArcPlug>> FArcPlugs;
    std::string FAFilter;
    std::string FPFilter;
    std::unique_ptr<TStringList> FArcPlugInList;
    std::unique_ptr<TStringList> FPicPlugInList;
    std::vector<std::string> FFaults;
    std::size_t FOffered = 0;
    std::vector<std::string> FNotLoaded;
    TPlugInHosting FHosting;
    std::map<std::string, std::shared_ptr<THostLink>> FPlugInHosts;  // by processor
    // Plug-in hosts that could not start: why, and the modules left out.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> FNotStarted;
};

}  // namespace quirn
