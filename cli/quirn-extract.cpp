// quirn-extract: the window's comparison for scripts. Loads two pictures
// the way the window does, compares them, and writes the extraction as a PNG
// with the background colour marked transparent.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "io/PictureIO.h"
#include "extract/Extract.h"
#include "platform/Module.h"
#include "platform/SysUtils.h"
#include "spi/SPILib.h"

using namespace quirn;

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

const char kUsage[] =
    "usage: quirn-extract [--reverse] [--background COLOUR] [--plugins DIR] PICTURE1 PICTURE2 OUTPUT.png\n"
    "       quirn-extract --list-plugins DIR\n"
    "       quirn-extract --version\n"
    "\n"
    "Keeps PICTURE1's pixels where the two pictures agree (with --reverse: where they\n"
    "differ), paints COLOUR (a colour name such as clWhite, or $00BBGGRR; default clWhite)\n"
    "elsewhere, and writes OUTPUT.png with COLOUR marked transparent. PNG files are read\n"
    "by Quirn's codec, other files by the picture plug-ins (*.spi) of DIR (default: the\n"
    "plugins folder beside this program).\n";

struct TOptions {
    bool Reverse = false;
    std::string Background = "clWhite";
    std::string Plugins;
    std::string ListPlugins;
    std::vector<std::string> Files;
};

void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// False for a command line that does not parse. --help and --version stand alone.
bool ParseArguments(const std::vector<std::string>& args, TOptions& options, bool& help, bool& version) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") help = true;
        else if (arg == "--version") version = true;
        else if (arg == "--reverse") options.Reverse = true;
        else if (arg == "--background") { if (!value(options.Background)) return false; }
        else if (arg == "--plugins") { if (!value(options.Plugins)) return false; }
        else if (arg == "--list-plugins") { if (!value(options.ListPlugins)) return false; }
        else if (arg.size() > 1 && arg[0] == '-' && arg != "--") return false;
        else options.Files.push_back(arg);
    }
    if (help || version) return true;
    if (!options.ListPlugins.empty()) return options.Files.empty();
    return options.Files.size() == 3;
}

// An error that ends the run with its message, after which nothing is written.
class EExtractError : public Exception {
public:
    using Exception::Exception;
};

// Why none of the folder's modules could be loaded, when one of them is
// built for another processor: "（x.spi は x86 用のモジュールです。...）".
std::string OtherMachineNote(const TSpiLib32& plugin) {
    for (const std::string& path : plugin.NotLoaded()) {
        const std::string machine = ModuleMachine(path);
        if (!machine.empty() && machine != ThisMachine())
            return "（" + ExtractFileName(path) + " は " + machine + " 用のモジュールです。このプログラムは " +
                   ThisMachine() + " 用です。）";
    }
    return "";
}

// Registers the plug-ins of folder. A folder that must exist and does not,
// or whose plug-in files none could be loaded, is an error; a plug-in that
// faults while registering is reported and left out.
void LoadPlugIns(TSpiLib32& plugin, const std::string& folder, bool mustExist) {
    if (folder.empty() || !DirectoryExists(folder)) {
        if (mustExist) throw EExtractError("プラグインフォルダ " + folder + " がありません。");
        return;
    }
    plugin.LoadPlugIns(IncludeTrailingPathDelimiter(folder));
    for (const std::string& fault : plugin.Faults()) Say(fault);
    if (plugin.Offered() > 0 && plugin.NotLoaded().size() == plugin.Offered())
        throw EExtractError("プラグインフォルダ " + folder + " のプラグインはどれも読み込めません。" +
                            OtherMachineNote(plugin));
}

int ListPlugIns(const std::string& folder) {
    TSpiLib32 plugin(nullptr);
    LoadPlugIns(plugin, folder, true);
    for (const auto& plug : plugin.PicPlugs()) std::printf("%s\t%s\n", plug->PlugInName.c_str(), plug->Pattern.c_str());
    std::printf("%s\n", plugin.PFilter().c_str());
    return 0;
}

// The window's text for a picture that is not there, then which picture and why.
[[noreturn]] void FailToLoad(int side, const std::string& fileName, const std::string& cause) {
    throw EExtractError(std::string(CompareMessage(TCompareResult::crNotLoaded)) + "\n画像 " + std::to_string(side) +
                        " (" + fileName + "): " + cause);
}

void CheckLoad(int side, const std::string& fileName, const TPictureLoad& load, const TSpiLib32& plugin,
               const TBitmap& picture) {
    if (DirectoryExists(fileName)) FailToLoad(side, fileName, "フォルダです。画像ファイルを指定してください。");
    if (load.Error) {
        try {
            std::rethrow_exception(load.Error);
        } catch (const EAbort&) {
            FailToLoad(side, fileName, "プラグインが画像を受け付けましたが、画像を返しませんでした。");
        } catch (const std::exception& e) {
            FailToLoad(side, fileName, e.what());
        }
    }
    if (!load.Found) FailToLoad(side, fileName, "ファイルがありません。");
    if (picture.Width() == 0 || picture.Height() == 0)
        FailToLoad(side, fileName,
                   plugin.PicPlugs().empty() ? "PNG ではなく、読めるプラグインもありません。"
                                             : "この画像を読めるプラグインがありません。");
}

// Both pictures load at once; the first that failed, picture 1 before
// picture 2, ends the run saying which and why.
void Load(const std::string& file1, const std::string& file2, TSpiLib32& plugin, TBitmap& picture1,
          TBitmap& picture2) {
    const auto loads = LoadPicturePair({file1, file2}, plugin, {&picture1, &picture2});
    CheckLoad(1, file1, loads[0], plugin, picture1);
    CheckLoad(2, file2, loads[1], plugin, picture2);
}

int Extract(const TOptions& options) {
    TSpiLib32 plugin(nullptr);
    const bool given = !options.Plugins.empty();
    LoadPlugIns(plugin, given ? options.Plugins : ExtractFilePath(ExeFileName()) + "plugins", given);
    TBitmap src, dst, clip;
    Load(options.Files[0], options.Files[1], plugin, src, dst);
    const TCompareResult result = CompareImages(src, dst, options.Background, options.Reverse, clip);
    if (result != TCompareResult::crDone) {
        Say(CompareMessage(result));
        return kFailure;
    }
    // The pictures are done with; their memory serves the encoder.
    src.FreeImage();
    dst.FreeImage();
    SaveExtraction(clip, options.Background, options.Files[2]);
    return 0;
}

int Run(const std::vector<std::string>& args) {
    TOptions options;
    bool help = false, version = false;
    if (!ParseArguments(args, options, help, version)) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (version) {
        std::printf("quirn-extract %s\n", QUIRN_VERSION);
        return 0;
    }
    try {
        return options.ListPlugins.empty() ? Extract(options) : ListPlugIns(options.ListPlugins);
    } catch (const std::exception& e) {
        Say(e.what());
        return kFailure;
    }
}

}  // namespace

#ifdef _WIN32
#include <windows.h>

#include "platform/Text.h"

// Arguments arrive as UTF-16 and messages leave as UTF-8.
int wmain(int argc, wchar_t** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(WideToUtf8(argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv, argv + argc)); }
#endif
