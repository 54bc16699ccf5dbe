// TSpiLib32: the host of picture plug-ins. It finds the plug-in files of a
// folder, keeps the picture plug-ins (API version "00IN") loaded in a
// registry with their descriptions and entry points, and decodes a picture
// through the first registered plug-in that accepts it and delivers it: a
// plug-in that accepts a picture and then fails does not hide the plug-ins
// after it, which are asked in turn.
//
// The host owns its plug-in records and keeps each module loaded until it is
// destroyed. It never trusts what a plug-in hands back: the information and
// pixel blocks are checked against the sizes of their handles, and a plug-in
// that accepts a picture and then delivers nothing usable ends the decode
// in a refusal, which names the plug-in; when no accepting plug-in
// delivers, the decode raises every plug-in's answer at once.
//
// Every call into a plug-in runs under the platform's fault guard. A plug-in
// that faults is never called again in this run: while registering, it is
// left out and the fault is kept in Faults(); while decoding, the decode ends
// with EPlugInFault. Either way the message names the module and the call.
//
// Modules built for the other processor, and with isolation every module,
// run in a plug-in host process of their processor (HostLink.h) found beside
// the program. Their records carry the link; the calls go through it and
// what comes back passes the same checks. A helper that fails takes its
// plug-ins out of use, with the fault message's words.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Classes.h"
#include "platform/FaultGuard.h"
#include "platform/Module.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "spi/HostLink.h"
#include "spi/MemoryImage.h"
#include "spi/PlugInCall.h"
#include "spi/SpiPlugin.h"

namespace quirn {

// A plug-in that faulted inside one of its exports; the message names the
// module file, the export and the fault.
class EPlugInFault : public Exception {
public:
    using Exception::Exception;
};

// A plug-in that accepted a picture and then did not deliver it: no block,
// a handle that cannot be locked, or blocks that do not hold what their
// header says. The message names the module file, the call and why.
class EPlugInRefusal : public Exception {
public:
    using Exception::Exception;
};

// "プラグイン <fileName> の <entry> は画像を返しませんでした (<reason>)。"
std::string PlugInRefusalMessage(const std::string& fileName, const char* entry, const std::string& reason);

// "プラグイン <fileName> が <entry> の実行中に異常終了しました (<fault>)。..."
std::string PlugInFaultMessage(const std::string& fileName, const char* entry, const TFault& fault);
// The same with the reason in words ("応答がありません (5 秒)").
std::string PlugInFaultMessage(const std::string& fileName, const char* entry, const std::string& reason);

// One registered plug-in. A missing optional export stays null.
struct TPicPlug {
    TModule Module;
    std::string FileName;  // the module file, for messages
    bool Faulted = false;  // a fault ended one of its calls; never called again
    std::string Folder;    // up to and including the last path delimiter
    std::string PlugInName;
    std::string ApiVersion;
    std::string Pattern;  // the first file type's patterns, joined by ";"
    std::string PatternName;
    spi::TGetPluginInfo GetPluginInfo = nullptr;
    spi::TIsSupported IsSupported = nullptr;
    spi::TGetPictureInfo GetPictureInfo = nullptr;  // kept, never called
    spi::TGetPicture GetPicture = nullptr;
    spi::TUnusedEntry GetPreview = nullptr;        // kept, never called
    spi::TUnusedEntry ConfigurationDlg = nullptr;  // kept, never called
    // A plug-in run by a helper process: no module or entries here.
    std::shared_ptr<THostLink> Host;
    std::uint32_t HostIndex = 0;
    bool HostDecodes = false;

    bool Usable() const { return !Faulted && !(Host && Host->Dead()); }
    // Whether it has both IsSupported and GetPicture.
    bool Decodes() const { return Host ? HostDecodes : IsSupported && GetPicture; }
    // Where it runs: "" in this process, else the helper's processor.
    std::string RunsIn() const { return Host ? Host->Machine() : ""; }
};

// How plug-ins are hosted: which run in a helper process, where the helpers
// are, and the time limits of calls into them.
struct TPlugInHosting {
    bool Isolate = false;      // this program's own kind in a helper too
    std::string HelperFolder;  // ends in a delimiter; empty: beside the program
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
    // The helper program for modules of machine ("x86", "x86_64").
    static std::string HelperName(const std::string& machine);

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

    // One call of one plug-in, wherever it runs. A fault, or a helper that
    // fails, raises EPlugInFault and takes the plug-in out of use.
    std::string AskInfo(TPicPlug& plug, int number);
    bool Accepts(TPicPlug& plug, const TMemoryImage& image);
    // GetPicture's result code.
    int GetPicture(TPicPlug& plug, const TMemoryImage& image, spi::THandle& info, spi::THandle& bits);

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
    std::unique_ptr<TPicPlug> HostedPicPlug(const std::string& path, const std::string& machine);
    // Where path runs: "" in this process, else the processor of its helper.
    std::string HelperMachine(const std::string& path) const;
    void ReportHelpersNotStarted();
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
    std::map<std::string, std::shared_ptr<THostLink>> FHosts;  // by processor
    // Helpers that could not start: why, and the modules left out.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> FNotStarted;
};

// Runs call, one call of plug's export entry, under the fault guard. A fault
// marks the plug-in, lets go of its module without unloading it, and raises
// EPlugInFault.
template <class Call>
void CallPlugIn(TPicPlug& plug, const char* entry, Call&& call) {
    TFault fault;
    bool returned = false;
    {
        TPlugInCallScope scope(plug.FileName, entry);
        returned = RunGuarded(call, fault);
    }
    if (returned) return;
    plug.Faulted = true;
    plug.Module.Release();
    throw EPlugInFault(PlugInFaultMessage(plug.FileName, entry, fault));
}

// Runs call, one call through plug's helper. A helper that fails, or a
// fault it caught, takes the plug-in out of use and raises EPlugInFault.
template <class Call>
void CallHosted(TPicPlug& plug, const char* entry, Call&& call) {
    try {
        call();
    } catch (const EHostFailure& e) {
        plug.Faulted = true;
        throw EPlugInFault(PlugInFaultMessage(plug.FileName, entry, e.Message()));
    } catch (const EHostedFault& e) {
        plug.Faulted = true;
        throw EPlugInFault(e.Message());
    }
}

}  // namespace quirn
