#pragma once

// LoadModule, the search and loading of our own modules.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Modules of our own (circles-screen-window.so, circles-export.so, ...):
// the parts of the program that need a large library are built as modules
// and loaded only when a run asks for them, so that the program itself
// links none of those libraries and starts without them.
//
// A module is looked for, in this order, in $CIRCLES_MODULE_DIR, beside the
// executable, in ../platform next to it (the build tree), in ../lib/circles
// next to it, in the folder the package installs modules to, and last by
// its name in the executable's run path (a client of the installed package
// links with the package's module folder in it).
//
// Each copy of `file` found there is loaded (with floating-point faults
// masked: library constructors run then) and `accept` gets the address of
// its `symbol`, until `accept` returns true: it checks that the module is
// one of this version and takes it. Returns whether one was taken; if not,
// `failure` says why. A copy in $CIRCLES_MODULE_DIR that cannot be taken,
// and a loader short of memory, end the search there: no other copy stands
// in for the one the user pointed at, and none would fit either.
// A module once loaded stays loaded: unloading libraries that may have
// threads of their own is not safe, and the program ends soon anyway.
//
// Before a copy is loaded, its file is checked: an ELF shared library for
// this machine whose program and section headers and segments all lie
// within the file. A truncated file, or one that is no such library, is
// never mapped (a cut segment would end the program with a bus error when
// touched): it is damaged. Once loaded, the copy must carry the name of the
// module asked for (module_name.h): a module of another kind under its name
// is refused by that name. Either ends the search.
struct ModuleFailure {
  std::string path;          // the copy tried last; empty when none was found
  std::string reason;        // why it was not taken, shown safely
  bool chosen = false;       // that copy was in $CIRCLES_MODULE_DIR
  bool outOfMemory = false;  // the loader could not map it
  bool damaged = false;      // not a module of this program, or cut short: never loaded
  bool otherKind = false;    // another of our modules under this one's name

  // The line for a damaged copy or one of another kind ("PATH is damaged
  // (REASON)"), or empty.
  std::string Refusal() const;

  // "not found", or the copy and its reason.
  std::string Said() const;
};

// Why the file at `path` cannot be a module of this program, or empty when
// it may be loaded.
std::string ModuleFileDamage(const std::string& path);

bool LoadModule(std::string_view file, const char* symbol, const std::function<bool(void* address)>& accept,
                ModuleFailure& failure);

}  // namespace platform
