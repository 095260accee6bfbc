// Start-up and shutdown of srcpick.
//
// runProgram brings the process up in a fixed order: the module's one
// RegexObject (regexObject) before anything else, the exit routine that
// destroys it, the start-up signal, then the main window and its event loop.
// A close of the window by any means ends the loop with code 0; the exit
// routine then runs once, at process exit. When the window cannot be made,
// a message box says so and the process ends at once with exit code -1
// (the exit routine does not run on that path).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "extract/run.h"

namespace srcpick {

class MainWindow;

// The module's one RegexObject: null before runProgram builds it and after
// exitRoutine has destroyed it.
[[nodiscard]] ExtractEngine* regexObject();

// Calls destroy on regexObject and frees it; later calls do nothing.
void exitRoutine();

// The start-up signal. When the executable's file name ends in ".tmp" (any
// letter case), opens the existing POSIX shared-memory object
// startUpSignalName() read-write, maps it whole and writes three zero bytes
// at its start (fewer when the object is smaller). The view stays mapped until
// the process ends. Fails silently: no object, no access or no mapping leave
// everything as it was.
void startUpHook();
// The same for a given executable file name (no folder), so that the rule
// can be tried without renaming a program.
//   startUpHookFor("x.TmP") signals; startUpHookFor("tool.tmp.exe") does not.
void startUpHookFor(std::string_view executableName);
// True when `executableName` ends in ".tmp", letter case ignored (a name
// shorter than four bytes never does).
[[nodiscard]] bool signalsStartUp(std::string_view executableName);
// "/" followed by the UTF-8 form of toFullWidth("Malto-RK").
[[nodiscard]] std::string startUpSignalName();

// What a test can put in the way of start-up; the program leaves it empty.
struct ProgramHooks {
  // Makes the window in place of the ordinary constructor (null: cannot).
  std::function<std::unique_ptr<MainWindow>(ExtractEngine&)> makeWindow;
  // Runs once the window is shown, before the event loop starts.
  std::function<void(MainWindow&)> shown;
};

// The program: start-up, the event loop, and the exit code (0 after a close).
int runProgram(int argc, char** argv, const ProgramHooks& hooks = {});

}  // namespace srcpick
