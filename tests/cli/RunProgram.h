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

// How a piped run's standard output is connected: a pipe the caller reads
// (as "| cat" does), no handle at all, a pipe whose reader has gone, or
// (Linux) /dev/full.
enum class OutputKind { Pipe, Missing, ClosedPipe, Full };

struct PipedRun : ProgramRun {
    // Seconds from the program's end until its standard output and error
    // pipes both reached their end: how long "| cat" would wait for it.
    double drainSeconds = 0;
};

// Runs the program with its standard output as kind says and its standard
// error in a pipe, both read to their end, as a shell pipeline would.
PipedRun RunPiped(const std::string& program, const std::vector<std::string>& args, OutputKind kind = OutputKind::Pipe);
