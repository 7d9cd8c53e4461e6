// The trace driver: one text line per drawing call, as it happens.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/screen/drivers.h"
#include "platform/runtime/fault.h"
#include "platform/io/fd_writer.h"
#include "platform/io/file_replacement.h"
#include "platform/runtime/message.h"

namespace platform {
namespace {

class TraceDriver final : public ScreenDriver {
 public:
  explicit TraceDriver(std::string_view file) : file_name_(file) {}
  // A program that ends normally without closing graphics still leaves its
  // trace (an early end never gets here).
  ~TraceDriver() override {
    if (out_.Close() == 0) {
      (void)file_.Close();
    } else {
      file_.Abandon();
    }
  }

  bool Open(const ScreenHost& host) override {
    if (file_name_ == "-") {
      out_.Attach(STDOUT_FILENO, false, false);
      return true;
    }
    // A regular file gets the new trace whole when the program waits for a
    // key (or graphics close first); until then an earlier one stays as it
    // was.
    if (const int err = file_.Open(file_name_, true); err != 0) {
      host.SayWhy("cannot write the trace to " + Shown(file_name_), std::strerror(err));
      return false;
    }
    out_.Attach(file_.Fd(), false, false);
    return true;
  }

  void Close() override {
    int err = out_.Close();
    if (err == 0) {
      err = file_.Close();
    } else {
      file_.Abandon();
    }
    StopOnWriteError(err);
  }
  void FlushFromSignal() noexcept override {
    // A trace that is not complete is dropped whole.
    if (file_.Pending()) {
      out_.Discard();
      return;
    }
    out_.FlushCommittedFromSignal();
  }

  void OnInitGraph() override { WriteCallLine("InitGraph"); }
  void OnClearDevice() override { WriteCallLine("ClearDevice"); }
  void OnSetColor(int colour) override { WriteCallLine("SetColor", {colour}); }
  void OnMoveTo(int x, int y) override { WriteCallLine("MoveTo", {x, y}); }
  void OnLineTo(int x, int y) override { WriteCallLine("LineTo", {x, y}); }
  void OnLine(int x1, int y1, int x2, int y2) override { WriteCallLine("Line", {x1, y1, x2, y2}); }
  void OnCloseGraph() override { WriteCallLine("CloseGraph"); }

  void OnOutTextXY(int x, int y, std::string_view text) override {
    StartLine("OutTextXY", {x, y});
    line_ += " \"";
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') {
        line_ += '\\';
        line_ += static_cast<char>(c);
      } else if (c >= 0x20 && c <= 0x7E) {
        line_ += static_cast<char>(c);
      } else {
        const char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        line_.append(escaped, 4);
      }
    }
    line_ += '"';
    FinishLine();
  }

  // The program waits for a key: whoever reads the trace sees it all. A
  // regular file is complete now and takes its name over the earlier one;
  // the closing line follows into it when graphics close.
  void Present() override {
    StopOnWriteError(out_.Flush());
    StopOnWriteError(file_.Commit());
  }

 private:
  // A write that failed: which output and why, then the runtime error.
  void StopOnWriteError(int err) {
    if (err == 0) return;
    Say("cannot write the trace to " + (file_name_ == "-" ? std::string("standard output") : Shown(file_name_)) +
        ": " + std::strerror(err));
    RuntimeError(ErrorNumberFor(err));
  }

  // A line is put together first and then handed to the writer as one
  // operation: one call per line instead of one per word.
  void StartLine(std::string_view name, std::initializer_list<int> args) {
    char buf[kMaxNumbersLine];
    line_.assign(buf, FormatCallLine(buf, name, args));
  }
  void FinishLine() {
    line_ += '\n';
    WriteLine(line_);
  }
  // Lines of numbers only, the most of them, are put together on the stack.
  void WriteCallLine(std::string_view name, std::initializer_list<int> args = {}) {
    char buf[kMaxNumbersLine];
    std::size_t n = FormatCallLine(buf, name, args);
    buf[n++] = '\n';
    WriteLine(std::string_view(buf, n));
  }
  void WriteLine(std::string_view line) {
    StopOnWriteError(out_.Append(line));
    StopOnWriteError(out_.Commit());
  }

  // The longest such line: the longest name, four numbers with a blank
  // each, the line end.
  static constexpr std::size_t kMaxNumbersLine = 16 + 4 * 12 + 1;

  // "name n1 n2 ..." into buf; returns its length.
  static std::size_t FormatCallLine(char* buf, std::string_view name, std::initializer_list<int> args) {
    std::memcpy(buf, name.data(), name.size());
    char* p = buf + name.size();
    for (int v : args) {
      *p++ = ' ';
      p = std::to_chars(p, p + 11, v).ptr;
    }
    return static_cast<std::size_t>(p - buf);
  }

  std::string file_name_;
  FileReplacement file_;
  std::string line_;  // the line being put together; keeps its capacity
  FdWriter out_;
};

}  // namespace

std::unique_ptr<ScreenDriver> MakeTraceDriver(std::string_view file) { return std::make_unique<TraceDriver>(file); }

}  // namespace platform
