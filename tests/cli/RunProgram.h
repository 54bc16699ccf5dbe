// Runs a program as a user's shell would, each argument passed as it is
// (spaces, Japanese characters, leading dashes), with standard output and
// standard error caught in files; natively and under Wine alike.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
                      const std::string& errFile);
