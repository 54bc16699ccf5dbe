// Outputs that would replace the inputs of the same run. Checked before any
// work, so that a run whose output folder lies among its inputs (or an
// output named like an input) refuses instead of overwriting a picture it
// is about to read.
#pragma once

#include <string>
#include <vector>

namespace quirn {

// The files a run reads and those it writes.
struct TRunFiles {
    std::vector<std::string> Inputs, Outputs;
    // Both lists in one: every file the run touches.
    std::vector<std::string> All() const;
};

// The path as the file system resolves it, in one spelling: absolute,
// through "..", "." and symbolic links, and in lower case on Windows.
std::string FileKey(const std::string& path);

// The first output of outputs that names the same file as one of inputs,
// and that input; Output is empty when there is none. Paths are compared as
// the file system would resolve them: relative or absolute, through "..",
// "." and symbolic links, and without regard to case on Windows.
struct TOutputClash {
    std::string Output;
    std::string Input;
};
TOutputClash OutputReplacingInput(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// Raises EUsageError, naming both files, when an output would replace an
// input.
void RefuseOutputsReplacingInputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);
void RefuseOutputsReplacingInputs(const TRunFiles& files);

}  // namespace quirn
