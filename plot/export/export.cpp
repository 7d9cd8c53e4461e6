// The drawing as a document: documents asked for, the job read for them, the
// page built and handed to the document module.

#include "plot/export/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/io/file_replacement.h"
#include "platform/runtime/fault.h"
#include "platform/runtime/message.h"
#include "platform/runtime/module.h"
#include "plot/export/job_reader.h"
#include "plot/state.h"

namespace plot {
namespace {

// The screen's colours on paper. Those that show well on white keep their
// colour; the bright ones, which would be faint, are darkened until they
// stand out from the page at least 3 : 1 (the contrast asked of lines and
// graphics); white, the colour of the main drawing on the black screen,
// becomes black.
constexpr std::array<Ink, 16> kInks = {{
    {0x00, 0x00, 0x00},  //  0 black: no pen, never used
    {0x00, 0x00, 0xAA},  //  1 blue
    {0x00, 0x8A, 0x00},  //  2 green
    {0x00, 0x8B, 0x8B},  //  3 cyan
    {0xAA, 0x00, 0x00},  //  4 red
    {0xAA, 0x00, 0xAA},  //  5 magenta
    {0xAA, 0x55, 0x00},  //  6 brown
    {0x76, 0x76, 0x76},  //  7 light grey: mid grey
    {0x55, 0x55, 0x55},  //  8 dark grey
    {0x55, 0x55, 0xFF},  //  9 light blue
    {0x4C, 0xA3, 0x00},  // 10 light green
    {0x00, 0x97, 0xA7},  // 11 light cyan
    {0xE0, 0x40, 0x40},  // 12 light red
    {0xD0, 0x40, 0xD0},  // 13 light magenta
    {0xA6, 0x80, 0x00},  // 14 yellow: dark yellow
    {0x00, 0x00, 0x00},  // 15 white: black
}};
constexpr Ink kBlack{0x00, 0x00, 0x00};

std::optional<Ink> InkOf(std::int32_t pen) {
  if (pen == 0) return std::nullopt;
  if (pen < 0 || pen >= static_cast<std::int32_t>(kInks.size())) return kBlack;
  return kInks[static_cast<std::size_t>(pen)];
}

constexpr double kUnitsPerMillimetre = 40;  // plotter units

struct Document {
  std::string path;
  DocumentKind kind;
  platform::FileReplacement file;
};

DocumentWriter* g_writer = nullptr;
std::vector<Document> g_documents;
JobReader g_jobReader;

[[noreturn]] void Fail(const std::string& what, const std::string& why, int err) {
  platform::Say(what + ": " + why);
  platform::RuntimeError(platform::ErrorNumberFor(err));
}

// The document module, loaded at the first request.
DocumentWriter& LoadWriter() {
  if (g_writer != nullptr) return *g_writer;
  platform::ModuleFailure failure;
  const bool loaded = platform::LoadModule(
      kDocumentModuleFile, kDocumentModuleSymbol,
      [](void* address) {
        g_writer = reinterpret_cast<DocumentModuleCreate>(address)(kDocumentModuleAbi);
        return g_writer != nullptr;
      },
      failure);
  if (loaded) {
    // The labels' font before anything is drawn or any document written.
    char why[512] = "";
    if (g_writer->Prepare(why, sizeof why) != 0) {
      g_writer = nullptr;
      platform::Say(why[0] != '\0' ? why : "the export's font cannot be opened");
      platform::RuntimeError(ELIBACC);
    }
  }
  if (!loaded) {
    // Short of memory, a copy the user pointed at that does not work, or
    // none found: each said as it is.
    const std::string module = std::string("the document module (") + kDocumentModuleFile + ")";
    if (!failure.Refusal().empty()) {
      platform::Say(failure.Refusal());
      platform::RuntimeError(ELIBACC);
    }
    if (failure.outOfMemory) Fail("not enough memory to load " + module, failure.Said(), ELIBACC);
    if (failure.chosen)
      Fail("the document module in CIRCLES_MODULE_DIR (" + platform::Shown(failure.path) + ") cannot be loaded",
           failure.reason, ELIBACC);
    Fail(module + " is missing", failure.Said(), ELIBACC);
  }
  return *g_writer;
}

// A label's bytes are Latin-1, as on the screen.
void AppendUtf8(std::string& out, std::string_view latin1) {
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

// The page as the plotter drew it, in millimetres from its top left.
struct PageData {
  std::vector<PageItem> items;
  std::string text;
  Page page{};
};

void BuildPage(PageData& data) {
  std::int16_t width = PlotterWidth;
  std::int16_t height = PlotterHeight;
  if (width <= 0 || height <= 0) {
    // The plotter was never started: the page of the orientation.
    const bool portrait = PlotOrientation == kPortrait;
    width = portrait ? kPlotterShortSide : kPlotterLongSide;
    height = portrait ? kPlotterLongSide : kPlotterShortSide;
  }
  const auto px = [](double x) { return x / kUnitsPerMillimetre; };
  const auto py = [height](double y) { return (static_cast<double>(height) - y) / kUnitsPerMillimetre; };
  for (const JobReader::Drawn& d : g_jobReader.Drawing()) {
    const std::optional<Ink> ink = InkOf(d.pen);
    if (!ink) continue;
    PageItem item{};
    item.ink = *ink;
    item.x1 = px(d.x1);
    item.y1 = py(d.y1);
    item.x2 = px(d.x2);
    item.y2 = py(d.y2);
    if (d.kind == JobReader::Drawn::Kind::Line) {
      item.kind = PageItem::Kind::Line;
      item.penWidth = d.penWidth;
    } else {
      item.kind = PageItem::Kind::Label;
      item.cellWidth = 3 * d.charWidth / 2 * 10;  // 1.5 widths, in mm
      item.capHeight = d.charHeight * 10;
      item.textStart = static_cast<std::uint32_t>(data.text.size());
      AppendUtf8(data.text, d.text);
      item.textSize = static_cast<std::uint32_t>(data.text.size() - item.textStart);
    }
    data.items.push_back(item);
  }
  data.page = {static_cast<double>(width) / kUnitsPerMillimetre, static_cast<double>(height) / kUnitsPerMillimetre,
               data.items.data(), data.items.size(), data.text.c_str()};
}

int AppendToString(void* closure, const unsigned char* data, std::size_t size) noexcept {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), size);
    return 0;
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace

std::optional<DocumentKind> ExportKindFor(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
  std::string extension;
  for (const char c : path.substr(dot + 1))
    extension.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (extension == "svg") return DocumentKind::Svg;
  if (extension == "pdf") return DocumentKind::Pdf;
  return std::nullopt;
}

void ExportDrawing(std::string_view path) {
  const std::string name(path);
  const std::string what = "cannot write the drawing to " + platform::Shown(name);
  const std::optional<DocumentKind> kind = ExportKindFor(path);
  if (!kind) Fail(what, "the kind of document comes from the extension, .svg or .pdf", EINVAL);
  // The system would take the name only up to a NUL byte.
  if (name.find('\0') != std::string::npos) Fail(what, std::strerror(EINVAL), EINVAL);
  LoadWriter();
  // Opened now, so that a document that cannot be written stops the run at
  // its start, not at its end; it takes its name only once it is written
  // whole, so that a run that ends before then leaves an earlier document
  // as it was.
  platform::FileReplacement file;
  if (const int err = file.Open(name); err != 0) Fail(what, std::strerror(err), err);
  if (g_documents.empty()) g_jobReader = JobReader();
  g_documents.push_back({name, *kind, std::move(file)});
}

void FinishExport() {
  if (g_documents.empty()) return;
  g_jobReader.Finish();
  PageData data;
  BuildPage(data);
  // Taken out first: whatever happens below, no document is written twice.
  std::vector<Document> documents = std::move(g_documents);
  g_documents.clear();
  for (Document& d : documents) {
    std::string bytes;
    char why[256] = "";
    int err = g_writer->Write(data.page, d.kind, {&bytes, AppendToString}, why, sizeof why);
    std::string reason = why[0] != '\0' ? why : std::strerror(err);
    if (err == 0) {
      err = platform::WriteAll(d.file.Fd(), bytes);
      if (err == 0) err = d.file.Close();
      reason = std::strerror(err);
    }
    if (err != 0) {
      // This one and every one not yet written keep their earlier files.
      for (Document& other : documents) other.file.Abandon();
      Fail("cannot write the drawing to " + platform::Shown(d.path), reason, err);
    }
  }
}

std::optional<Ink> PenInk(std::int16_t pen) { return InkOf(pen); }

bool detail::ExportReading() { return !g_documents.empty(); }

void detail::ExportReadJob(std::string_view bytes) { g_jobReader.Feed(bytes); }

void detail::ForgetExports() {
  g_documents.clear();
  g_jobReader = JobReader();
}

}  // namespace plot
