#pragma once

// An output file replaced whole or not at all: the new bytes go into a file
// of their own beside the old one, and only a complete file takes the old
// one's name. Whatever ends the run before then leaves the old file as it
// was, and a name that did not exist does not exist afterwards.

#include <string>
#include <string_view>

namespace platform {

// Opens `name` for writing. A regular file (or a name that does not exist
// yet) is written in a file without a name in the same folder (one of
// its own for every writer, so that several runs never mix their bytes);
// Commit gives it the name, over the earlier file. A symbolic link is
// followed: the file it points to is replaced and the link stays. The new
// file keeps the earlier one's permission bits (and owner, where allowed);
// a new one gets the usual 0666 less the umask.
//
// Anything else (a device, a FIFO, a socket) is opened as it is and written
// as the bytes come; Commit then does nothing. Where the folder takes no
// new files but the file itself may be written, the file is written in
// place as well.
//
// Until Commit, an early end of the program loses only the new bytes: the
// nameless file goes with the process, and where the file system has no
// nameless files the temporary name beside it is removed by the fatal hook
// (RemovePendingFilesFromSignal).
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  ~FileReplacement() { Abandon(); }

  // 0 or the errno the opening met: the same that opening the file itself
  // for writing would give (ENOENT, EACCES, EISDIR, ENAMETOOLONG, ...).
  // With truncate set, a device or FIFO is opened with O_TRUNC.
  int Open(std::string_view name, bool truncate = false);
  int Fd() const noexcept { return fd_; }
  // Whether the new bytes still wait for Commit to take the name.
  bool Pending() const noexcept { return pending_; }
  // Puts the new file in place of the old one. The descriptor stays open
  // (and writes go on into the file now under the name). 0 or an errno.
  int Commit();
  // Commit, then close. 0 or an errno.
  int Close();
  // Drops the new bytes: a file not yet committed is removed; closes.
  void Abandon() noexcept;

 private:
  int fd_ = -1;
  bool pending_ = false;
  std::string target_;  // the file the name leads to
  std::string temp_;    // the temporary name, when the file has one
  int slot_ = -1;       // its place among the pending names
};

// Removes every temporary name of a file not yet committed. For the early
// end of the program (a fatal hook): async-signal-safe.
void RemovePendingFilesFromSignal() noexcept;

// The folder part of a path ("." for a bare name, "/" for one in the root)
// and its last part.
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);

// Where writing to `name` lands: the name, or the file at the end of the
// symbolic links it leads through (which need not exist yet).
std::string FileBehindName(const std::string& name);

}  // namespace platform
