// quirn-extract: the window's comparison for scripts. Loads two pictures
// the way the window does, compares them, and writes the extraction as a PNG
// with the background colour marked transparent.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "io/PictureIO.h"
#include "extract/Extract.h"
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

void LoadPlugIns(TSpiLib32& plugin, const std::string& folder) {
    if (!folder.empty() && DirectoryExists(folder)) plugin.LoadPlugIns(IncludeTrailingPathDelimiter(folder));
}

int ListPlugIns(const std::string& folder) {
    TSpiLib32 plugin(nullptr);
    LoadPlugIns(plugin, folder);
    for (const auto& plug : plugin.PicPlugs()) std::printf("%s\t%s\n", plug->PlugInName.c_str(), plug->Pattern.c_str());
    std::printf("%s\n", plugin.PFilter().c_str());
    return 0;
}

// Both pictures load at once. A plug-in that accepts a picture and delivers
// nothing leaves it unloaded; any other error ends the run, picture 1's first.
void Load(const std::string& file1, const std::string& file2, TSpiLib32& plugin, TBitmap& picture1,
          TBitmap& picture2) {
    for (const TPictureLoad& load : LoadPicturePair({file1, file2}, plugin, {&picture1, &picture2})) {
        try {
            if (load.Error) std::rethrow_exception(load.Error);
        } catch (const EAbort&) {
        }
    }
}

int Extract(const TOptions& options) {
    TSpiLib32 plugin(nullptr);
    LoadPlugIns(plugin, options.Plugins.empty() ? ExtractFilePath(ExeFileName()) + "plugins" : options.Plugins);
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
