#pragma once

// What the program makes sure of before it writes anything: no file it
// opens takes the number of a standard descriptor that was closed at start,
// no two outputs of one run land in the same file, and every output it is
// going to create or empty can be written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace platform {

// Each of standard input, output and error that is closed gets a stand-in
// that refuses every read and write with EBADF, as the closed descriptor
// did: a file opened later can no longer take its number and receive bytes
// meant for the standard stream. Call before anything is opened.
void HoldClosedStandardDescriptors() noexcept;

// One output of a run: what it holds ("the plot job") and its name as given
// ("-" is standard output).
struct NamedOutput {
  std::string what;
  std::string name;
};

// The first two of `outputs` that would write into the same file (by any
// spelling, through a symbolic or a hard link, standard output included), as
// their indices. Devices (character special files) are never counted: a
// terminal or /dev/null may take several outputs.
std::optional<std::pair<std::size_t, std::size_t>> FindSharedFile(const std::vector<NamedOutput>& outputs);

// The line that says so, without "circles: ".
std::string SharedFileComplaint(const NamedOutput& a, const NamedOutput& b);

// Whether the output `name` (a device's path, or "-" for standard output)
// leads to the program's controlling terminal, the one the terminal screen
// draws on: /dev/tty, or a path or a standard output that is that very
// terminal device. False where the program has none.
bool IsControllingTerminal(std::string_view name);

// Whether the file `path` could be opened for writing (created, or emptied)
// without doing it: 0, or the errno the opening would meet (ENOENT for a
// missing folder, EACCES, EISDIR, EROFS, ENAMETOOLONG, ...).
int CheckWritable(std::string_view path);

}  // namespace platform
