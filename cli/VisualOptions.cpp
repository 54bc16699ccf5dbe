/*
 * Parses the visual-testing options of the command line and turns them into comparison rules.
 * ParseVisualOption receives each option name with callbacks that fetch or refuse its value. The
 * value parsers check their text and raise EUsageError naming the option. VisualRules then copies
 * the parsed options, the tolerance and a mask loaded by the caller into TVisualRules.
 */
#include "cli/VisualOptions.h"

#include <charconv>
#include <climits>

#include "cli/Options.h"

namespace quirn {

namespace {

double ThresholdIn(const std::string& text) {
    double value = -1;
    // The text must pass PlainDecimal, and anything above 1 is refused here.
    if (!PlainDecimal(text, value) || value > 1)
        throw EUsageError("--threshold takes a number from 0 to 1, not '" + text + "'");
    return value;
}

// from_chars must consume the whole text without error, and the value must lie from low to
// INT_MAX. For example, "12x" stops before the x and is refused, and empty text is refused.
bool IntegerIn(const std::string& text, long long low, int& out) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

// "X,Y,W,H": X and Y may be negative, W and H not.
TRegion RegionIn(const std::string& text) {
    int v[4] = {};
    std::size_t start = 0;
    bool good = true;
    // Each of the four fields ends at a comma, and the last runs to the end of the text. For
    // example, "-5,10,20,30" gives {-5,10,20,30}. In "1,2,3" no third comma is found, so the text
    // is refused.
    for (int k = 0; k < 4 && good; ++k) {
        const std::size_t comma = k < 3 ? text.find(',', start) : text.size();
        good = comma != std::string::npos && IntegerIn(text.substr(start, comma - start), k < 2 ? INT_MIN : 0, v[k]);
        start = comma + 1;
    }
    if (!good || start != text.size() + 1)
        throw EUsageError("--ignore takes X,Y,WIDTH,HEIGHT (whole numbers, sizes not negative), not '" + text + "'");
    return {v[0], v[1], v[2], v[3]};
}

int ShiftIn(const std::string& text) {
    int value = -1;
    // The digits-only check refuses any sign, such as "-0" or "+1", which IntegerIn alone might
    // accept.
    if (text.find_first_not_of("0123456789") != std::string::npos || !IntegerIn(text, 0, value) || value > kMaxShift)
        throw EUsageError("--shift takes a number from 0 to " + std::to_string(kMaxShift) + ", not '" + text + "'");
    return value;
}

}  // namespace

bool ParseVisualOption(const std::string& name, const std::function<std::string()>& value,
                       const std::function<void()>& noValue, TVisualOptions& options) {
    // --antialiasing is a flag, so noValue() is called to refuse a value attached to it.
    if (name == "--threshold") options.Threshold = ThresholdIn(value());
    else if (name == "--antialiasing") noValue(), options.AntiAliasing = true;
    else if (name == "--ignore") options.Ignore.push_back(RegionIn(value()));
    else if (name == "--mask") options.Mask = value();
    else if (name == "--shift") options.Shift = ShiftIn(value());
    else if (name == "--diff-image") options.DiffImage = value();
    else if (name == "--diff-colour") options.DiffColour = value();
    else if (name == "--aa-colour") options.AntiAliasedColour = value();
    else return false;
    return true;
}

TVisualRules VisualRules(const TVisualOptions& options, int tolerance, const TBitmap* mask) {
    TVisualRules rules;
    rules.Match.Threshold = options.Threshold;
    rules.Match.Tolerance = tolerance;
    rules.AntiAliasing = options.AntiAliasing;
    rules.Shift = options.Shift;
    rules.Ignore = options.Ignore;
    rules.Mask = mask;
    return rules;
}

}  // namespace quirn
