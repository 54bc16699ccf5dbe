/*
 * Turns the argument list into a TOptions. ParseArguments walks the arguments once. Each plain
 * word goes to Files, and each option goes to its field through small helpers that check numbers,
 * percentages and file names, raising EUsageError with the option's name. Names that the first
 * checks don't match are offered to ParseVisualOption and then ParsePieceOption before the
 * remaining options. Only after the loop does CheckCounts judge the whole set, because the number
 * of files and the allowed combinations depend on --batch, --base and --list-plugins, which may
 * come anywhere. kUsage holds the help text.
 */
#include "cli/Options.h"

#include <charconv>

#include "extract/Extract.h"
#include "platform/SysUtils.h"

namespace quirn {

// Keep this text in step with the options that ParseArguments and CheckCounts accept, their ranges
// and the exit statuses.
const char kUsage[] =
    "usage: quirn-extract [OPTIONS] PICTURE1 PICTURE2 OUTPUT.png\n"
    "       quirn-extract --batch [OPTIONS] DIR1 DIR2 OUTDIR\n"
    "       quirn-extract --base BASE --out-dir DIR [OPTIONS] VARIANT...\n"
    "       quirn-extract --list-plugins DIR\n"
    "       quirn-extract --version\n"
    "\n"
    "Keeps PICTURE1's pixels where the two pictures agree (with --reverse: where they\n"
    "differ), paints COLOUR elsewhere, and writes OUTPUT.png with COLOUR marked\n"
    "transparent. PNG files are read by Quirn's codec, other files by the picture\n"
    "plug-ins (*.spi) of DIR. Pixels that --antialiasing, --ignore, --mask or --shift\n"
    "accept agree in the output, the statistics and the exit status alike.\n"
    "\n"
    "  --reverse              keep the pixels that differ instead\n"
    "  --background COLOUR    a colour name such as clWhite, or $00BBGGRR (default clWhite);\n"
    "                         auto: clWhite, or when a kept pixel has that colour (it would\n"
    "                         turn transparent) a colour that no kept pixel has\n"
    "  --tolerance N          pixels agree when no channel differs by more than N\n"
    "                         (0 to 255; default 0: exactly equal)\n"
    "  --threshold T          pixels agree when their perceived colour difference is at most\n"
    "                         T (0 to 1; black to white is 1; 0: exactly equal), as\n"
    "                         pixelmatch's threshold; not with --tolerance\n"
    "  --antialiasing         differing pixels on anti-aliased edges (in either picture) agree\n"
    "  --ignore X,Y,W,H       pixels of this rectangle agree (repeatable; clipped to the picture)\n"
    "  --mask FILE            pixels agree where FILE (a picture of the same size) is not black\n"
    "  --shift N              a pixel agrees when a pixel of PICTURE2 at most N (0 to 3) pixels\n"
    "                         away in each direction agrees with it\n"
    "  --diff-image FILE.png  also write PICTURE1 faded to light grey, differing pixels red and\n"
    "                         accepted anti-aliased ones yellow (with --batch: a folder)\n"
    "  --diff-colour COLOUR   the colour of differing pixels there (default clRed)\n"
    "  --aa-colour COLOUR     the colour of anti-aliased pixels there (default clYellow)\n"
    "  --plugins DIR          plug-in folder (default: the plugins folder beside this program)\n"
    "  --stats[=json]         after a comparison print width, height, pixels, equal and\n"
    "                         differing pixels and the differing percentage on standard\n"
    "                         output, as one line or as one JSON object; with the options\n"
    "                         above also how many agreeing pixels were antialiased, shifted\n"
    "                         and ignored\n"
    "  --fail-on-difference   exit 3 when any pixel differs (the output is written all the same)\n"
    "  --max-differing N      a pair with at most N differing pixels passes: it is marked within\n"
    "                         budget and fails neither --fail-on-difference nor --junit\n"
    "  --max-differing-percent P\n"
    "                         the same for at most P percent (0 to 100) of the pixels; with\n"
    "                         both, a pair passes within both\n"
    "  --batch                compare every picture of DIR1 (and its subfolders) with the one\n"
    "                         of the same relative path in DIR2 and write OUTDIR/PATH.png;\n"
    "                         with --stats one line per pair\n"
    "  --base BASE            compare every VARIANT (as PICTURE1) with BASE (as PICTURE2), BASE\n"
    "                         read once, and write DIR/NAME.png for each, NAME being the\n"
    "                         variant's file name without its extension; with --stats one\n"
    "                         line per variant\n"
    "  --out-dir DIR          the folder of --base's results (made when missing)\n"
    "  --crop                 cut each result to the smallest box holding every kept pixel and\n"
    "                         write the box's top-left corner as the PNG's offset (oFFs), so\n"
    "                         that the piece laid over the full picture there gives PICTURE1\n"
    "                         back; nothing kept: no file; --stats gives crop_x, crop_y,\n"
    "                         crop_width and crop_height\n"
    "  --grow N               keep also the pixels at most N (0 to 64) pixels away from a\n"
    "                         kept pixel in each direction: soft edges come with the piece\n"
    "  --alpha                read the pictures with their alpha (PNG alpha and tRNS, 32-bit\n"
    "                         pictures of plug-ins), compare red, green, blue and alpha (two\n"
    "                         fully transparent pixels agree, alphas within --tolerance), and\n"
    "                         write an RGBA PNG: kept pixels as in PICTURE1, every other pixel\n"
    "                         transparent; no key colour\n"
    "  --layers FILE.psd      with --base: also write the set as one Photoshop document: BASE\n"
    "                         as its bottom layer, above it each changed variant's result as\n"
    "                         a hidden layer named after the variant, at its place\n"
    "  --atlas NAME.png       with --base: also write BASE and each changed variant's result as\n"
    "                         frames of sheets of at most 4096 x 4096 (NAME.png, NAME-1.png ...)\n"
    "                         with a table per sheet (NAME.json, NAME-1.json ...) in the JSON\n"
    "                         hash layout of sprite engines\n"
    "  --jobs N               with --batch or --base: compare at most N pairs at once\n"
    "                         (default: one per core)\n"
    "  --report FILE.html     with --batch or --base: also write a page to look at in a browser\n"
    "                         (every differing pair's pictures side by side, failures on top), its\n"
    "                         pictures in FILE-files/ and the same data as FILE.json\n"
    "  --junit FILE.xml       with --batch or --base: also write the results as JUnit XML for CI\n"
    "                         servers: a test case per pair, a failure per differing pair (with\n"
    "                         --fail-on-difference also per file without a counterpart), an\n"
    "                         error per failed pair; the report's pictures as attachments\n"
    "  --summary FILE.md      with --batch or --base: also write a Markdown summary for a CI\n"
    "                         step or a pull request: the counts and the 20 most differing\n"
    "                         pairs, linked to their cards on the report\n"
    "  --level N              compression of OUTPUT.png, 0 to 9 (default 9, as the window\n"
    "                         saves), never larger than libpng's file at that level: 0 stores\n"
    "                         the pixels uncompressed, the quickest and the largest file; 1 a\n"
    "                         tenth to three fifths of 9's time, for files up to two thirds\n"
    "                         larger on screenshots and about as small on photographs; 6 a\n"
    "                         fifth to two thirds of 9's time, files up to an eighth larger\n"
    "  --smallest             the smallest file Quirn can write: each row's own filter and every\n"
    "                         single filter for the whole picture are tried, then the strongest\n"
    "                         compressors; the smallest wins, in several times the default's time\n"
    "  --isolate-plugins      run every plug-in in a plug-in host process, so that one that\n"
    "                         hangs, faults or ends its process cannot take this program with it\n"
    "  --plugin-timeout S     a plug-in call that takes longer than S seconds ends the run with\n"
    "                         exit status 1 (1 to 86400; default 60; calls asking a plug-in\n"
    "                         about itself or a picture in a host process: at most 5)\n"
    "  --                     ends the options (for file names beginning with \"-\")\n"
    "  --help                 show this text\n"
    "\n"
    "Exit status: 0 the output was written (or the pictures agree), 1 a failure (with\n"
    "--batch: any pair failed), 2 wrong usage, 3 with --fail-on-difference: the pictures\n"
    "differ (with --batch: a pair differs or a file has no counterpart).\n";

// The character check rejects what from_chars would otherwise take, such as a leading "-", "inf",
// "nan" or an exponent. The stop == end test rejects a second dot: "1.2.3" reads as 1.2 and stops
// at the second ".", so the result is false. A lone "." fails in from_chars itself.
bool PlainDecimal(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    const bool plain = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
    // from_chars ignores the locale, so "." is always the decimal point.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return plain && error == std::errc() && stop == end;
}

// Without any limit given, the result is false. A run without --max-differing or
// --max-differing-percent therefore never marks a pair as within budget.
bool TBudget::Holds(std::uint64_t differing, std::uint64_t pixels) const {
    if (!Given()) return false;
    // A pixel limit is checked first, and exceeding it fails the pair whatever the percentage
    // says.
    if (MaxDiffering >= 0 && differing > static_cast<std::uint64_t>(MaxDiffering)) return false;
    // The percentage is compared by multiplying instead of dividing, so an empty picture needs no
    // division: with 0 pixels, only 0 differing pixels pass. For example, 5 differing of 1000
    // pixels with P 0.5 gives 500 <= 500, which holds.
    return MaxPercent < 0 || static_cast<double>(differing) * 100.0 <= MaxPercent * static_cast<double>(pixels);
}

namespace {

// PlainDecimal already refuses a sign, so only the upper bound needs a check here; 0 and 100 are
// accepted.
double PercentIn(const std::string& option, const std::string& text) {
    double value = -1;
    if (!PlainDecimal(text, value) || value > 100)
        throw EUsageError(option + " takes a percentage from 0 to 100, not '" + text + "'");
    return value;
}

// Only digits pass, so "+5", " 5" and "-1" are refused before TryStrToInt reads the value. The
// range is inclusive: --level 10 against 0 to 9 is refused, and so is --jobs 0 against 1 to 1024.
int NumberIn(const std::string& option, const std::string& text, int low, int high) {
    std::int32_t value = 0;
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digitsOnly || !TryStrToInt(text, value) || value < low || value > high)
        throw EUsageError(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                          ", not '" + text + "'");
    return value;
}

// Refuses "--report=" and the like. An empty name would otherwise silently mean "none" in
// TOptions.
std::string FileValue(const std::string& option, const std::string& file) {
    if (file.empty()) throw EUsageError(option + " needs a file name");
    return file;
}

// Gets the whole argument, because --stats takes a value only after "=". "--stats json" therefore
// leaves "json" as a file name.
TStatsFormat StatsFormat(const std::string& arg) {
    if (arg == "--stats" || arg == "--stats=text") return TStatsFormat::sfText;
    if (arg == "--stats=json") return TStatsFormat::sfJson;
    // Here arg always starts with "--stats=", because the bare form returned above. substr(8)
    // skips those eight characters and shows only the value.
    throw EUsageError("--stats takes no value or =json, not '" + arg.substr(8) + "'");
}

// Checks that need every option at once, so they run after parsing.
void CheckCounts(const TOptions& options) {
    // --help and --version skip every other check, so they work whatever else is given.
    if (options.Help || options.Version) return;
    if (!options.ListPlugins.empty()) {
        // The folder of --list-plugins comes as the option's value, so any file name is an error.
        if (!options.Files.empty() || options.Batch)
            throw EUsageError("--list-plugins takes one folder and nothing else");
        return;
    }
    // With --base, Files holds the variants, however many are given.
    const bool set = !options.Pieces.Base.empty();
    if (set != !options.Pieces.OutDir.empty()) throw EUsageError("--base and --out-dir go together");
    if (set && options.Batch) throw EUsageError("--base and --batch exclude each other: give one");
    if (set && options.Files.empty()) throw EUsageError("--base needs at least one VARIANT");
    if (set && !options.Visual.DiffImage.empty()) throw EUsageError("--diff-image does not go with --base");
    // Without --base, exactly three names are needed; with --batch they are folders.
    if (!set && options.Files.size() != 3)
        throw EUsageError(options.Batch ? "--batch needs DIR1 DIR2 OUTDIR" : "needs PICTURE1 PICTURE2 OUTPUT.png");
    if (options.Jobs != 0 && !options.Batch && !set) throw EUsageError("--jobs works with --batch or --base only");
    // The three report files share one rule, so each is checked through a pointer to its field and
    // the option's name.
    for (const auto& [given, name] : {std::pair{&options.Report, "--report"}, std::pair{&options.JUnit, "--junit"},
                                      std::pair{&options.Summary, "--summary"}})
        if (!given->empty() && !options.Batch && !set)
            throw EUsageError(std::string(name) + " works with --batch or --base only");
    if ((!options.Pieces.Layers.empty() || !options.Pieces.Atlas.empty()) && !set)
        throw EUsageError("--layers and --atlas work with --base only");
    // ToleranceGiven is needed because a given --tolerance 0 equals the default. A threshold below
    // zero counts as not given here.
    if (options.ToleranceGiven && options.Visual.Threshold >= 0)
        throw EUsageError("--threshold and --tolerance exclude each other: give one");
    // The default level is 9 too, so "--level 9 --smallest" is not told apart from --smallest
    // alone and passes.
    if (options.Smallest && options.Level != 9) throw EUsageError("--level and --smallest do not go together");
}

}  // namespace

// When an option is given twice, the later value replaces the earlier one. --ignore is repeatable,
// but that is handled by ParseVisualOption.
TOptions ParseArguments(const std::vector<std::string>& args) {
    TOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are file names, as is every argument after "--". Any
        // other "-x" besides "-h" reaches the unknown-option error.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.Files.push_back(arg);
            continue;
        }
        // "--name value" or "--name=value".
        const std::size_t equals = arg.find('=');
        // Without "=", name is the whole argument.
        const std::string name = arg.substr(0, equals);
        // Called only by options that take a value, so a flag never swallows the next argument.
        auto value = [&]() -> std::string {
            if (equals != std::string::npos) return arg.substr(equals + 1);
            if (i + 1 >= args.size()) throw EUsageError(name + " needs a value");
            // Advancing i makes the loop skip the value, even when it begins with "-":
            // "--tolerance -5" hands "-5" to NumberIn, which refuses it.
            return args[++i];
        };
        // Refuses "--batch=1" and the like. The comma expressions below run this check before
        // setting the flag.
        auto noValue = [&] {
            if (equals != std::string::npos) throw EUsageError(name + " takes no value");
        };
        // The test is on the whole argument, so "--=x" gets name "--" and falls through to the
        // unknown-option error.
        if (arg == "--") optionsEnded = true;
        else if (name == "--help" || name == "-h") noValue(), options.Help = true;
        else if (name == "--version") noValue(), options.Version = true;
        else if (name == "--reverse") noValue(), options.Reverse = true;
        else if (name == "--fail-on-difference") noValue(), options.FailOnDifference = true;
        else if (name == "--batch") noValue(), options.Batch = true;
        else if (name == "--stats") options.Stats = StatsFormat(arg);
        else if (name == "--background") options.Background = value();
        else if (name == "--plugins") options.Plugins = value();
        else if (name == "--list-plugins") options.ListPlugins = value();
        else if (name == "--tolerance")
            options.Tolerance = NumberIn(name, value(), 0, kMaxTolerance), options.ToleranceGiven = true;
        else if (ParseVisualOption(name, value, noValue, options.Visual)) continue;
        else if (ParsePieceOption(name, value, noValue, options.Pieces)) continue;
        else if (name == "--max-differing") options.Budget.MaxDiffering = NumberIn(name, value(), 0, 2147483647);
        else if (name == "--max-differing-percent") options.Budget.MaxPercent = PercentIn(name, value());
        else if (name == "--jobs") options.Jobs = NumberIn(name, value(), 1, 1024);
        else if (name == "--report") options.Report = FileValue(name, value());
        else if (name == "--junit") options.JUnit = FileValue(name, value());
        else if (name == "--summary") options.Summary = FileValue(name, value());
        else if (name == "--level") options.Level = NumberIn(name, value(), 0, 9);
        else if (name == "--smallest") noValue(), options.Smallest = true;
        else if (name == "--isolate-plugins") noValue(), options.IsolatePlugins = true;
        else if (name == "--plugin-timeout") options.PluginTimeout = NumberIn(name, value(), 1, 86400);
        else throw EUsageError("unknown option " + name);
    }
    // Runs once every argument is read, since options may come after the file names.
    CheckCounts(options);
    return options;
}

}  // namespace quirn
