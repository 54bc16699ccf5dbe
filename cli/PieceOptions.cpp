/*
 * Parses the piece options into a TPieceOptions one option name at a time, and answers whether a
 * colour text asks for the automatic background. Each option either reads its value through the
 * value callback or confirms through noValue that it takes none. File options must have a name,
 * and for --atlas the name must end in .png.
 */
#include "cli/PieceOptions.h"

#include "cli/Options.h"
#include "platform/SysUtils.h"

namespace quirn {

// Case is ignored, so "Auto" and "AUTO" also count.
bool IsAutoBackground(const std::string& colorText) { return LowerCase(colorText) == "auto"; }

namespace {

// A file name for option, not empty and ending in extension when one is asked for.
std::string NamedFile(const std::string& option, const std::string& name, const std::string& extension) {
    if (name.empty()) throw EUsageError(option + " needs a file name");
    // Case is ignored here too, so --atlas Sheet.PNG passes and --atlas sheet.jpg raises.
    if (!extension.empty() && LowerCase(ExtractFileExt(name)) != extension)
        throw EUsageError(option + " takes a file name ending in " + extension + ", not '" + name + "'");
    return name;
}

}  // namespace

bool ParsePieceOption(const std::string& name, const std::function<std::string()>& value,
                      const std::function<void()>& noValue, TPieceOptions& options) {
    if (name == "--base") options.Base = value();
    else if (name == "--out-dir") options.OutDir = value();
    else if (name == "--crop") noValue(), options.Crop = true;
    else if (name == "--alpha") noValue(), options.Alpha = true;
    else if (name == "--layers") options.Layers = NamedFile(name, value(), "");
    else if (name == "--atlas") options.Atlas = NamedFile(name, value(), ".png");
    else if (name == "--grow") {
        const std::string text = value();
        std::int32_t grow = -1;
        // The digit test refuses signs and spaces before TryStrToInt is called. TryStrToInt still
        // fails on a number too large for int32, and the last test refuses something like "65".
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(text, grow) ||
            grow > kMaxGrow)
            throw EUsageError("--grow takes a number from 0 to " + std::to_string(kMaxGrow) + ", not '" + text + "'");
        options.Grow = grow;
    } else {
        // This is not a piece option, so the caller may try other parsers. True means the option
        // was consumed.
        return false;
    }
    return true;
}

}  // namespace quirn
