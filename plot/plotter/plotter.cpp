// The plot channel and the HP-GL/2 stream inside a PCL job; every command is
// one write operation, checked.

#include "plot/plotter/plotter.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/io/byte_channel.h"
#include "platform/io/console.h"
#include "platform/io/text_and_time.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"
#include "plot/export/export.h"
#include "plot/state.h"

namespace plot {
namespace {

// The plot channel: the library's module state like plot/state's, kept
// here because nothing but this file writes to it, under the name the
// library gives it.
platform::ByteChannel PlotChannel;
// The name the channel was opened under last.
std::string g_channelName;
// The language of the job.
PlotDialect g_dialect = PlotDialect::Pcl;
// The program's check of a name typed at the prompt, if it set one.
TypedNameCheck g_typedNameCheck;
// The pens of a plain HP-GL plotter, and the colours the job has used so
// far, in the order of their first use: the colour at i is on pen
// i % g_pens + 1.
int g_pens = kDefaultPlotterPens;
std::vector<std::int16_t> g_penColours;

// A name typed at the prompt may be up to 79 characters long: the path
// field holds no more. A longer answer is refused rather than cut, so that
// nothing but the file typed is ever created or emptied.
constexpr std::size_t kMaxChannelPath = 79;

void FlushChannelFromSignal() noexcept { PlotChannel.FlushCommittedFromSignal(); }

// The channel as a message names it.
std::string ShownChannel(platform::ChannelKind kind, const std::string& path) {
  if (kind == platform::ChannelKind::StandardOutput) return "standard output";
  return platform::Shown(path);
}

// Says which channel failed and why (unless the channel's line has said it
// already), then ends the run with the error.
[[noreturn]] void ChannelFailed(int err, const std::string& shownName, const char* reason = nullptr) {
  if (!PlotChannel.SaidWhy())
    platform::Say("cannot write the plot job to " + shownName + ": " +
                  (reason != nullptr ? reason : std::strerror(err)));
  platform::RuntimeError(platform::ErrorNumberFor(err));
}

[[noreturn]] void ChannelError(int err) { ChannelFailed(err, ShownChannel(PlotChannel.Kind(), PlotChannel.Path())); }

// One write operation of the items as they are: their bytes, then the I/O
// check. A document asked for reads the job as it is written. An item for
// the page alone (toChannel false) is read by the document but not sent;
// one for the channel alone (toPage false) is sent but not read.
void WriteItems(std::initializer_list<std::string_view> items, bool toChannel = true, bool toPage = true) {
  if (toChannel && !DiscardPlotJob) {
    for (std::string_view item : items) {
      if (const int err = PlotChannel.Append(item); err != 0) ChannelError(err);
    }
    if (const int err = PlotChannel.Commit(); err != 0) ChannelError(err);
  }
  if (toPage && detail::ExportReading()) {
    for (std::string_view item : items) detail::ExportReadJob(item);
  }
}

void WriteBytes(std::string_view op) { WriteItems({op}); }

// One write operation of several items. A short one (every one but a long
// label) is put together on the stack first and handed to the channel in one
// piece. A failed item stops the operation; the error ends the program.
void WriteOperation(std::initializer_list<std::string_view> items) {
  char joined[128];
  std::size_t used = 0;
  for (std::string_view item : items) {
    if (item.size() > sizeof joined - used) {
      WriteItems(items);
      return;
    }
    std::memcpy(joined + used, item.data(), item.size());
    used += item.size();
  }
  WriteBytes(std::string_view(joined, used));
}

// The pieces of the drawing commands, written straight into a buffer: the
// commands go out for every line drawn.
char* PutText(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Decimal text of a 16-bit value: "-" when negative, no sign otherwise, no
// leading zeros.
char* PutNumber(char* p, std::int16_t value) { return std::to_chars(p, p + 6, value).ptr; }

// "PU;PAx,y;" or "PD;PAx,y;"
void WritePenMove(std::string_view pen, DevicePoint p) {
  char buf[32];
  char* end = PutText(buf, pen);
  end = PutText(end, ";PA");
  end = PutNumber(end, p.x);
  *end++ = ',';
  end = PutNumber(end, p.y);
  *end++ = ';';
  WriteBytes(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

// A fixed command as the job's language writes it. PCL: as it is. HP-GL/2
// alone: without the PCL escapes. Plain HP-GL: without the PCL escapes,
// the HP-GL/2 pen width (read by the page alone, see PlotDialect) and the
// rotation, each instruction ended by ";", and no empty first parameter
// ("SI,0.09,0.2" is "SI0.09,0.2;").
void WriteCommand(std::string_view command) {
  if (g_dialect == PlotDialect::Pcl) {
    WriteOperation({command});
    return;
  }
  if (!command.empty() && command.front() == '\x1b') return;
  if (g_dialect == PlotDialect::Hpgl2) {
    WriteOperation({command});
    return;
  }
  const std::string_view mnemonic = command.substr(0, 2);
  if (mnemonic == "PW" || mnemonic == "PE" || mnemonic == "RO") {
    WriteItems({command}, false);
    return;
  }
  std::string_view parameters = command.substr(mnemonic.size());
  if (!parameters.empty() && parameters.front() == ',') parameters.remove_prefix(1);
  const bool ended = !command.empty() && command.back() == ';';
  WriteOperation({mnemonic, parameters, ended ? std::string_view("") : std::string_view(";")});
}

// The pen a plain HP-GL plotter draws `colour` with (see SetPlotterPens).
std::int16_t PenOfColour(std::int16_t colour) {
  if (colour == 0) return 0;
  std::size_t at = 0;
  while (at < g_penColours.size() && g_penColours[at] != colour) ++at;
  if (at == g_penColours.size()) g_penColours.push_back(colour);
  return static_cast<std::int16_t>(at % static_cast<std::size_t>(g_pens) + 1);
}

void OpenChannel() {
  platform::SetFatalHook(platform::FatalHook::Output, FlushChannelFromSignal);
  if (const int err = PlotChannel.Open(g_channelName); err != 0) {
    const platform::ChannelTarget target = platform::ResolveChannelName(g_channelName);
    ChannelFailed(err, ShownChannel(target.kind, target.path));
  }
}

// A name typed at the prompt: refused when longer than the path field;
// then the program's own check (SetTypedNameCheck).
void CheckTypedName(const std::string& name) {
  if (name.size() > kMaxChannelPath) {
    platform::Say("the plot file's name is longer than " + std::to_string(kMaxChannelPath) +
                  " characters; nothing was written: give a shorter path");
    platform::RuntimeError(ENAMETOOLONG);
  }
  if (g_typedNameCheck) g_typedNameCheck(name);
}

}  // namespace

void SelectPlotChannel(std::int16_t kind) {
  switch (kind) {
    case kChannelCom1:
      g_channelName = "COM1";
      break;
    case kChannelLpt1:
      g_channelName = "Lpt1";
      break;
    case kChannelAsk:
      platform::ClrScr();
      platform::ConsoleWriteLine();
      platform::ConsoleWriteLine();
      platform::ConsoleWriteLine(" Geben Sie Pfad und Name mit Erweiterung der Plotdatei ein:");
      platform::ConsoleWrite(" z.B.: A:\\logar1.dat:   ");
      PlotFileName = platform::ConsoleReadLine(kMaxPathText);
      CheckTypedName(PlotFileName);
      g_channelName = PlotFileName;
      break;
    default:
      break;  // the name used last
  }
  OpenChannel();
}

void SetTypedNameCheck(TypedNameCheck check) { g_typedNameCheck = std::move(check); }

void SelectPlotChannelNamed(std::string_view name) {
  PlotFileName = std::string(name.substr(0, kMaxPathText));
  // The whole name: one longer than the system takes gets its error.
  g_channelName = std::string(name);
  OpenChannel();
}

void StartPlotter() {
  if (!PlotEnabled) return;
  SendPrinterPreamble();
  InitPlotter();
}

void SendPrinterPreamble() {
  WriteCommand(kPrinterReset);
  WriteCommand("\x1b%0B");
}

void InitPlotter() {
  if (!PlotEnabled) return;
  g_penColours.clear();
  WriteCommand("IN;IP;IW;VS20;SP1");
  if (PlotOrientation == kLandscape) {
    WriteCommand("RO90");
    PlotterWidth = kPlotterLongSide;
    PlotterHeight = kPlotterShortSide;
  } else if (PlotOrientation == kPortrait) {
    PlotterWidth = kPlotterShortSide;
    PlotterHeight = kPlotterLongSide;
  }
}

void PlotterMoveTo(DevicePoint p) { WritePenMove("PU", p); }

void PlotterLineTo(DevicePoint p, std::int16_t pen) {
  char buf[16];
  char* end = PutText(buf, "SP");
  end = PutNumber(end, pen);
  *end++ = ';';
  const std::string_view colour(buf, static_cast<std::size_t>(end - buf));
  const std::int16_t plotterPen = g_dialect == PlotDialect::Hpgl ? PenOfColour(pen) : pen;
  if (plotterPen == pen) {
    WriteBytes(colour);
  } else {
    // The plotter gets its pen, the page the drawing's colour.
    char mapped[16];
    char* at = PutText(mapped, "SP");
    at = PutNumber(at, plotterPen);
    *at++ = ';';
    WriteItems({std::string_view(mapped, static_cast<std::size_t>(at - mapped))}, true, false);
    WriteItems({colour}, false);
  }
  WritePenMove("PD", p);
}

void PlotterRectangle(DeviceRect r, std::int16_t pen) {
  PlotterMoveTo({r.left, r.bottom});
  PlotterLineTo({r.right, r.bottom}, pen);
  PlotterLineTo({r.right, r.top}, pen);
  PlotterLineTo({r.left, r.top}, pen);
  PlotterLineTo({r.left, r.bottom}, pen);
  WriteCommand("PU");
}

void PlotterWrite(std::string_view command) { WriteCommand(command); }

void PlotterLabel(std::string_view text) {
  if (g_dialect != PlotDialect::Hpgl) {
    WriteOperation({"LB", text, "\x03", ";"});
    return;
  }
  // ETX would end the label early, ESC start a device-control sequence.
  std::string kept;
  for (const char c : text) {
    if (c != '\x03' && c != '\x1b') kept.push_back(c);
  }
  WriteOperation({"LB", kept, "\x03"});
}

void SetPlotDialect(PlotDialect dialect) { g_dialect = dialect; }

PlotDialect CurrentPlotDialect() { return g_dialect; }

void SetPlotterPens(int pens) {
  g_pens = pens < 1 ? 1 : (pens > kMostPlotterPens ? kMostPlotterPens : pens);
  g_penColours.clear();
}

int PlotterPens() { return g_pens; }

std::optional<PlotDialect> PlotDialectNamed(std::string_view name) {
  const auto is = [name](std::string_view word) {
    return name.size() == word.size() && platform::StartsWithAsciiNoCase(name, word);
  };
  if (is("PCL")) return PlotDialect::Pcl;
  if (is("HPGL2")) return PlotDialect::Hpgl2;
  if (is("HPGL")) return PlotDialect::Hpgl;
  return std::nullopt;
}

void FlushPlotChannel() {
  if (const int err = PlotChannel.Flush(); err != 0) ChannelError(err);
}

void EndPlotJob() {
  if (PlotChannel.Kind() != platform::ChannelKind::Socket) {
    FlushPlotChannel();
    return;
  }
  const std::string shown = ShownChannel(PlotChannel.Kind(), PlotChannel.Path());
  if (const int err = PlotChannel.Close(); err != 0) ChannelFailed(err, shown);
}

void detail::ForgetPlotChannel() {
  PlotChannel.Abandon();
  g_channelName.clear();
  g_dialect = PlotDialect::Pcl;
  g_typedNameCheck = nullptr;
  g_pens = kDefaultPlotterPens;
  g_penColours.clear();
  platform::SetFatalHook(platform::FatalHook::Output, nullptr);
}

platform::ChannelKind PlotChannelKind() { return PlotChannel.Kind(); }
const std::string& PlotChannelPath() { return PlotChannel.Path(); }

}  // namespace plot
