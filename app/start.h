#pragma once
// The program's start, shared by main() and the in-process program test: the application, the
// working period, the program folder and the interpreter on it, in this order, then the start and
// the main loop. The folder is the profile's setting, else the user's data folder, and the first
// start generates it from the seed source.
#include <functional>
#include <string>

class CQtFrames;

struct CStartOptions {
    // Called once the start succeeded, before the main loop runs.
    std::function<void(CQtFrames& frames)> started;
};

// Runs the program in the QApplication that exists; the exit status.
int RunProgram(const CStartOptions& options);
