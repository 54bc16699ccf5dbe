#include "cli/PieceOptions.h"

#include "cli/Options.h"
#include "platform/SysUtils.h"

namespace quirn {

bool IsAutoBackground(const std::string& colorText) { return LowerCase(colorText) == "auto"; }

bool ParsePieceOption(const std::string& name, const std::function<std::string()>& value,
                      const std::function<void()>& noValue, TPieceOptions& options) {
    if (name == "--base") options.Base = value();
    else if (name == "--out-dir") options.OutDir = value();
    else if (name == "--crop") noValue(), options.Crop = true;
    else if (name == "--alpha") noValue(), options.Alpha = true;
    else if (name == "--grow") {
        const std::string text = value();
        std::int32_t grow = -1;
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(text, grow) ||
            grow > kMaxGrow)
            throw EUsageError("--grow takes a number from 0 to " + std::to_string(kMaxGrow) + ", not '" + text + "'");
        options.Grow = grow;
    } else {
        return false;
    }
    return true;
}

}  // namespace quirn
