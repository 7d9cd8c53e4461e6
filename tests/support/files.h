#pragma once

// A test's files: fresh folders, whole files read and written, what a
// folder holds.

#include <string>
#include <vector>

namespace testsupport {

// A fresh empty directory for a test's files.
std::string MakeTempDir();
// The whole file, byte for byte ("" for a file that cannot be read).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// Whether anything is at `path`: a file, a folder, a device, or a link
// (itself, wherever it points).
bool Exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& dir);
// The lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);
// Waits until the file at `path` holds `text` (the program writes out its
// trace and plot job when it starts waiting for a key): false when
// `seconds` pass first.
bool WaitForFileToContain(const std::string& path, const std::string& text, double seconds);

}  // namespace testsupport
