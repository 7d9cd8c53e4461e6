// Our modules as the built program meets them: a file cut short, one that
// is no library, a library that is not ours, and a module of another kind
// under a module's name are each refused in one line before anything of
// them runs, and the run ends with the module's own status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

using testsupport::CirclesBinary;
using testsupport::Headless;
using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::RunResult;

// The folder of the built modules, beside the program's libraries.
std::string BuiltModule(const std::string& file) {
  return (std::filesystem::path(CirclesBinary()).parent_path().parent_path() / "platform" / file).string();
}

struct Damage {
  const char* name;
  // Makes `path` from the module `good` (a path to the real one).
  void (*make)(const std::string& good, const std::string& path);
  const char* said;  // what the line says in the brackets, "%d" the size where it varies
};

void Cut(const std::string& good, const std::string& path, std::size_t size) {
  testsupport::WriteFile(path, ReadFile(good).substr(0, size));
}

const Damage kDamages[] = {
    {"cut after 5000 bytes", [](const std::string& g, const std::string& p) { Cut(g, p, 5000); },
     "cut short: 5000 bytes of at least "},
    {"cut inside its header", [](const std::string& g, const std::string& p) { Cut(g, p, 30); },
     "cut short: 30 bytes, not even its header"},
    {"cut by one byte",
     [](const std::string& g, const std::string& p) { Cut(g, p, ReadFile(g).size() - 1); },
     "cut short: "},
    {"empty", [](const std::string&, const std::string& p) { testsupport::WriteFile(p, ""); },
     "not a shared library"},
    {"text", [](const std::string&, const std::string& p) { testsupport::WriteFile(p, "#!/bin/sh\necho hi\n"); },
     "not a shared library"},
    {"the program itself",
     [](const std::string&, const std::string& p) { std::filesystem::copy_file(CirclesBinary(), p); },
     "a program, not a module"},
};

// The line's head and what it must hold.
void ExpectRefused(const RunResult& r, const std::string& path, const std::string& said) {
  const std::string head = "circles: " + path + " is damaged (" + said;
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("Bus error"), std::string::npos) << r.err;
}

TEST(DamagedModules, TheDocumentModuleEndsTheRunWith79BeforeAnyDocument) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const std::string dir = MakeTempDir(), out = MakeTempDir();
    const std::string path = dir + "/circles-export.so";
    d.make(BuiltModule("circles-export.so"), path);
    testsupport::RunSpec spec = Headless({"--screen=trace:" + out + "/run.trace", "--export=" + out + "/page.svg"});
    spec.env.push_back({"CIRCLES_MODULE_DIR", dir});
    const RunResult r = testsupport::RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 79) << r.err;
    ExpectRefused(r, path, d.said);
    EXPECT_TRUE(testsupport::IsRuntimeErrorLine(testsupport::LastLine(r.err), 79)) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(out));
  }
}

TEST(DamagedModules, AScreenModuleIsNoScreenWithItsLine) {
  if (!CIRCLES_SCREEN_MODULES_BUILT) GTEST_SKIP() << "built without the screen modules";
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/circles-screen-window.so";
    d.make(BuiltModule("circles-screen-window.so"), path);
    testsupport::RunSpec spec = Headless({"--screen=window"});
    spec.env.push_back({"CIRCLES_MODULE_DIR", dir});
    spec.env.push_back({"DISPLAY", ":0"});
    const RunResult r = testsupport::RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ExpectRefused(r, path, d.said);
    EXPECT_EQ(testsupport::LastLine(r.err), "BGI Error: Graphics not initialized (use InitGraph)\n");
  }
}

TEST(DamagedModules, AModuleOfAnotherKindUnderAModulesNameIsRefusedByName) {
  struct Case {
    const char* copied;  // the module copied in
    const char* as;      // under this name
    std::vector<std::string> args;
    int code;
  };
  // Without the screen modules the document module has no other module to
  // be mistaken for.
  if (!CIRCLES_SCREEN_MODULES_BUILT) GTEST_SKIP() << "built without the screen modules";
  const std::vector<Case> cases = {
      {"circles-screen-window.so", "circles-export.so", {"--screen=trace:/dev/null", "--export=x.svg"}, 79},
      {"circles-screen-terminal.so", "circles-screen-window.so", {"--screen=window"}, 1},
      {"circles-export.so", "circles-screen-terminal.so", {"--screen=terminal"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.copied) + " as " + c.as);
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/" + c.as;
    std::filesystem::copy_file(BuiltModule(c.copied), path);
    testsupport::RunSpec spec = Headless(c.args);
    spec.workDir = MakeTempDir();
    spec.env.push_back({"CIRCLES_MODULE_DIR", dir});
    const RunResult r = testsupport::RunProgram(CirclesBinary(), spec);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    const std::string copiedName = std::string(c.copied);
    EXPECT_EQ(r.err.rfind("circles: " + path + " is another module (it is " + copiedName + ", not " + c.as + ")\n",
                          0),
              0u)
        << r.err;
  }
}

}  // namespace
