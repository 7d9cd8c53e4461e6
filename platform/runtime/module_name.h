#pragma once

// Every module of ours says which it is: its file's name without ".so"
// ("circles-export"), which the loader compares with the file it asked for,
// so that a module copied in under another module's name is refused by
// name. CIRCLES_MODULE_NAME comes from the build (circles_module).

// Code built outside circles_module (a test's library of a module's parts)
// gets an empty name, which no loader takes.
#ifndef CIRCLES_MODULE_NAME
#define CIRCLES_MODULE_NAME ""
#endif

// The symbol that holds the name.
#define CIRCLES_MODULE_NAME_SYMBOL "circles_module_name"

// Defines the symbol in a module.
#define CIRCLES_DEFINE_MODULE_NAME \
  extern "C" __attribute__((visibility("default"), used)) const char circles_module_name[] = CIRCLES_MODULE_NAME;
