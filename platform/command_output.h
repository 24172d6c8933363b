// command_output.h: runs a program and keeps what it prints, for tools that ask the
// system something (the dynamic loader which libraries a program uses, dpkg which
// package installed a file). Not for long-running children or ones fed input: those use
// platform/child_process.h.
//
//   std::string text, error;
//   if (!CommandOutput({"ldd", "build/duskwave"}, text, error)) fail(error);
//
// The program is found on PATH and started without a shell; its standard input is
// /dev/null and its standard error is dropped. Main thread only.
#pragma once

#include <string>
#include <vector>

// Runs argv and gives its standard output in `output`, and its exit code (128 + the
// signal's number when a signal ended it). False when it could not start (not installed),
// with the program named in `error`; a program that ran and failed is true: look at
// `exitCode`.
bool CommandOutput(const std::vector<std::string>& argv, std::string& output, int& exitCode, std::string& error);
