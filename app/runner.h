// The program entry's work: read the command line, open the window (or the headless
// surface), build the form and start the demo hidden, show it, run the frame loop
// (app/frame_loop.h: offline output, benchmark, reloading, interrupts) until the demo
// ends or the viewer quits, shut down and report. main() only forwards its arguments
// here; tests call it directly.
//
// Exit codes: 0 the demo ran (or --help, --version); 1 it could not run (no display, no
// OpenGL, an asset that cannot be read, an output that cannot be written); 2 bad
// arguments; 128 + the signal (130, 143) when Ctrl+C or SIGTERM interrupted the run,
// which then says where it stopped and what it kept.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class TPartRegistry;

// `args` without the program name. Messages go to `err`, --help and --bench to `out`.
int RunDuskwave(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same with a part registry of the caller's (tests run the loop on parts of their own).
int RunDuskwave(const std::vector<std::string>& args, const TPartRegistry& registry,
                std::ostream& out, std::ostream& err);
