/*
 * Decides whether an output names the same file as an input. FileKey brings each path to one
 * spelling. OutputReplacingInput indexes the inputs by that key and looks each output up in the
 * index. RefuseOutputsReplacingInputs turns the first match into an EUsageError.
 */
#include "cli/OutputGuard.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "cli/Options.h"
#include "platform/SysUtils.h"

namespace quirn {

std::vector<std::string> TRunFiles::All() const {
    std::vector<std::string> all = Inputs;
    all.insert(all.end(), Outputs.begin(), Outputs.end());
    return all;
}

std::string FileKey(const std::string& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::u8path(path), error);
    // weakly_canonical resolves the part of the path that exists, including links, and keeps the
    // rest as written. If that fails, the key falls back to the absolute path, with no links
    // resolved.
    const auto text = (error ? std::filesystem::absolute(std::filesystem::u8path(path), error) : full).u8string();
    std::string key(text.begin(), text.end());
#ifdef _WIN32
    key = LowerCase(key);
#endif
    return key;
}

TOutputClash OutputReplacingInput(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    std::map<std::string, const std::string*> byKey;
    // Empty names are skipped on both sides, so they never clash. Of several inputs with one key,
    // emplace keeps the first, and that is the one named in a clash.
    for (const std::string& input : inputs)
        if (!input.empty()) byKey.emplace(FileKey(input), &input);
    for (const std::string& output : outputs) {
        if (output.empty()) continue;
        const auto found = byKey.find(FileKey(output));
        if (found != byKey.end()) return {output, *found->second};
    }
    return {};
}

void RefuseOutputsReplacingInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    const TOutputClash clash = OutputReplacingInput(inputs, outputs);
    if (clash.Output.empty()) return;
    throw EUsageError("the output " + clash.Output + " would replace the input " + clash.Input +
                      "; nothing was written");
}

void RefuseOutputsReplacingInputs(const TRunFiles& files) { RefuseOutputsReplacingInputs(files.Inputs, files.Outputs); }

}  // namespace quirn
