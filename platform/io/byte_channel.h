#pragma once

// ByteChannel, an output opened by name (a file, a device, standard output),
// and how a name is taken.

#include <string>
#include <string_view>

#include "platform/io/cups_queue.h"
#include "platform/io/fd_writer.h"
#include "platform/io/file_replacement.h"
#include "platform/io/plotter_line.h"

namespace platform {

// What a channel name stands for.
enum class ChannelKind {
  None,            // not open
  StandardOutput,  // the empty name, or "-"
  Device,          // a device name or a path to a character device
  File,            // anything else: a disk file
  Socket,          // socket://HOST[:PORT]: a network plotter on a raw TCP port
  Cups,            // cups:QUEUE: a CUPS queue, sent raw
};

struct ChannelTarget {
  ChannelKind kind;
  std::string path;  // the file or device path; empty for standard output; a socket's or queue's name as given
  // The port (COM1 ... LPT3) whose device this is by default, its variable
  // being unset or empty; else empty.
  std::string defaultOf;
};

// How a name is taken: COM1-COM4, LPT1-LPT3, PRN, AUX, NUL and CON (in any
// case, with or without a trailing colon) are devices - COM1 is
// $CIRCLES_COM1 (default /dev/ttyS0), COM2 $CIRCLES_COM2 (/dev/ttyS1), ...,
// LPT1 $CIRCLES_LPT1 (/dev/lp0), ..., PRN is LPT1, AUX is COM1, NUL
// /dev/null, CON /dev/tty; so is a path that names a character device. The
// empty name and "-" are standard output. A name that starts with
// "socket://" is a network plotter, one that starts with "cups:" a CUPS
// queue (either in any case). Anything else is a file.
ChannelTarget ResolveChannelName(std::string_view name);

// A byte channel opened for writing by name. A regular file is written
// through a buffer into a new file of its own beside the old one
// (FileReplacement), which takes the name when the channel is flushed or
// closed: until then the earlier file stays as it was, and an early end of
// the program drops the new bytes. Several runs on one file each write
// their own, and the last to finish wins, whole. A FIFO named as a file is
// written as the bytes come. A device is opened at
// its first write (a machine without that port is fine as long as nothing is
// written to it) and gets every write operation at once; a device variable
// that names a regular file is opened then too, and the job replaces that
// file as above. A device that is a
// terminal (a serial port, a USB serial adapter, a pseudo-terminal) is a
// plotter line (PlotterLine): set up before the first byte, drained and put
// back as it was when the channel closes. A port's device that comes from
// the default (COM1 without CIRCLES_COM1) is said once on standard error
// when it is opened. A network plotter is connected when the channel opens
// and gets the job over that one connection in pieces of a few kilobytes
// (a network plotter spools the job), handed on when a piece is full, on
// Flush and at the end, watched as a plotter line is; at the end the
// channel waits until the plotter has acknowledged every byte, then ends
// the connection cleanly (socket_plotter.h). A plotter that has
// acknowledged every byte has the job, whatever it does with the
// connection afterwards. An early end of the program sends it nothing more
// of the job. A CUPS queue gets the job when the channel is flushed
// (cups_queue.h). Operations are appended and committed as with FdWriter;
// every call returns 0 or an errno.
class ByteChannel {
 public:
  ByteChannel() = default;
  ~ByteChannel() { Close(); }
  ByteChannel(const ByteChannel&) = delete;
  ByteChannel& operator=(const ByteChannel&) = delete;

  // A name with a NUL byte in it is refused (EINVAL).
  int Open(std::string_view name);
  // Hands on what is buffered and closes.
  int Close();
  // Forgets the channel without writing anything (for tests).
  void Abandon();

  int Append(std::string_view bytes);
  int Commit();
  // Hands on what is buffered; a file then takes its name (it is complete
  // when flushed: later bytes go on into it as they come); a plotter line
  // waits until the device has taken it (PlotterLine::Drain).
  int Flush();
  void FlushCommittedFromSignal() noexcept;

  ChannelKind Kind() const { return kind_; }
  const std::string& Path() const { return path_; }
  // Whether the channel has already said why its last call failed.
  bool SaidWhy() const noexcept { return saidWhy_ || line_.SaidWhy(); }

 private:
  int EnsureOpen();
  int OpenSocket();
  int SocketJobError();

  ChannelKind kind_ = ChannelKind::None;
  std::string path_;
  std::string defaultOf_;
  PlotterLine line_;
  FileReplacement file_;
  FdWriter writer_;
  CupsQueue cups_;
  int socket_ = -1;  // the network plotter's connection, while open
  // Operations committed since the last flush: a run that ends now leaves
  // a network plotter a job cut off (the flush at the key wait and at the
  // end hands over the whole job).
  volatile bool jobCutOff_ = false;
  bool saidWhy_ = false;
};

}  // namespace platform
