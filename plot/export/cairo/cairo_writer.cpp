// The document module: a page of lines and labels drawn with cairo as an SVG
// document (in millimetres) or a one-page PDF. Every cairo call runs with
// floating-point faults masked.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/runtime/fp_mask.h"
#include "platform/runtime/module_name.h"
#include "plot/export/document_writer.h"

namespace plot::modules {
namespace {

constexpr double kPointsPerMillimetre = 72 / (static_cast<double>(254) / 10);  // 72 / 25.4
// A pen plotter's labels are its own stroke font, one width for every
// character: the nearest that every machine here has is a monospaced face,
// DejaVu Sans Mono, opened from its file through FreeType. A search through
// fontconfig would read dozens of configuration files first, and would
// quietly give some other face where it finds none.
#ifndef CIRCLES_EXPORT_FONT_DEFAULT
#define CIRCLES_EXPORT_FONT_DEFAULT "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
#endif

// The file of the labels' font: $CIRCLES_EXPORT_FONT, or the one found
// when the module was built.
const char* LabelFontFile() {
  const char* named = std::getenv("CIRCLES_EXPORT_FONT");
  return named != nullptr && *named != '\0' ? named : CIRCLES_EXPORT_FONT_DEFAULT;
}
// The documents carry no date of their own: the same page gives the same
// bytes on every run.
constexpr const char* kFixedDate = "2000-01-01T00:00:00Z";

struct Stream {
  const DocumentSink* sink;
  int error = 0;  // the sink's first error
};

cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
  auto* stream = static_cast<Stream*>(closure);
  if (stream->error != 0) return CAIRO_STATUS_WRITE_ERROR;
  stream->error = stream->sink->write(stream->sink->closure, data, length);
  return stream->error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void SetInk(cairo_t* cr, Ink ink) {
  cairo_set_source_rgb(cr, static_cast<double>(ink.r) / 255, static_cast<double>(ink.g) / 255,
                       static_cast<double>(ink.b) / 255);
}

bool SameStroke(const PageItem& a, const PageItem& b) {
  return a.kind == PageItem::Kind::Line && b.kind == PageItem::Kind::Line && a.ink == b.ink && a.penWidth == b.penWidth;
}

// Consecutive lines of one ink and width are one path, each line a piece of
// its own: with round ends the joins look the same, and cairo neither merges
// a line into the one before it (when both have one direction) nor drops a
// line of no length (the pen's dot), so the document keeps every line of
// the job.
std::size_t DrawLines(cairo_t* cr, const Page& page, std::size_t first) {
  const PageItem& head = page.items[first];
  cairo_new_path(cr);
  std::size_t i = first;
  for (; i < page.itemCount && SameStroke(head, page.items[i]); ++i) {
    const PageItem& line = page.items[i];
    cairo_move_to(cr, line.x1, line.y1);
    cairo_line_to(cr, line.x2, line.y2);
  }
  SetInk(cr, head.ink);
  cairo_set_line_width(cr, head.penWidth);
  cairo_stroke(cr);
  return i;
}

// The label face's measures at size 1: the height of its capitals and the
// advance of its characters.
struct FaceMeasures {
  double capHeight = 1;
  double advance = 1;
};

FaceMeasures Measure(cairo_t* cr) {
  cairo_set_font_size(cr, 1);
  cairo_text_extents_t capital;
  cairo_text_extents(cr, "H", &capital);
  FaceMeasures m;
  if (capital.height > 0) m.capHeight = capital.height;
  if (capital.x_advance > 0) m.advance = capital.x_advance;
  return m;
}

void DrawLabel(cairo_t* cr, const Page& page, const PageItem& label, const FaceMeasures& face) {
  if (label.capHeight <= 0 || label.cellWidth <= 0) return;
  cairo_matrix_t size;
  cairo_matrix_init_scale(&size, label.cellWidth / face.advance, label.capHeight / face.capHeight);
  cairo_set_font_matrix(cr, &size);
  SetInk(cr, label.ink);
  cairo_move_to(cr, label.x1, label.y1);
  const std::string text(page.text + label.textStart, label.textSize);
  cairo_show_text(cr, text.c_str());
}

void DrawPage(cairo_t* cr, const Page& page, cairo_font_face_t* labelFace) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_font_face(cr, labelFace);
  // Outlines as the face has them, not fitted to a pixel grid: the page has
  // none.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  const FaceMeasures face = Measure(cr);
  std::size_t i = 0;
  while (i < page.itemCount) {
    const PageItem& item = page.items[i];
    if (item.kind == PageItem::Kind::Line) {
      i = DrawLines(cr, page, i);
    } else {
      DrawLabel(cr, page, item, face);
      ++i;
    }
  }
}

// FreeType's words for its error codes, from its own list (FT_Error_String
// gives them only in a FreeType built to keep them, which Debian's is not).
const char* FreeTypeErrorText(FT_Error err) {
  struct Entry {
    int code;
    const char* text;
  };
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
  static const Entry kTexts[] =
#include FT_ERRORS_H
      for (const Entry& entry : kTexts) {
    if (entry.text != nullptr && entry.code == err) return entry.text;
  }
  return nullptr;
}

void SayWhy(char* why, std::size_t whySize, const char* text) {
  if (whySize > 0) std::snprintf(why, whySize, "%s", text);
}

class CairoWriter final : public DocumentWriter {
 public:
  int Prepare(char* why, std::size_t whySize) noexcept override {
    if (face_ != nullptr) return 0;
    platform::FpMaskGuard masked;
    const char* file = LabelFontFile();
    const std::string shown = std::string("the export's font ") + file;
    if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      std::snprintf(why, whySize, "cannot open %s: FreeType does not start", shown.c_str());
      return ENOMEM;
    }
    FT_Face ft = nullptr;
    if (const FT_Error err = FT_New_Face(library_, file, 0, &ft); err != 0) {
      // The system's reason for a file that cannot be read, asked only
      // when FreeType could not open it.
      const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        const int openErr = errno;
        std::snprintf(why, whySize, "cannot open %s: %s", shown.c_str(), std::strerror(openErr));
        return openErr;
      }
      ::close(fd);
      const char* text = FreeTypeErrorText(err);
      const std::string reason = text != nullptr ? text : "FreeType error " + std::to_string(err);
      std::snprintf(why, whySize, "cannot open %s: not a font FreeType can read (%s)", shown.c_str(), reason.c_str());
      return EINVAL;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(face);
      FT_Done_Face(ft);
      std::snprintf(why, whySize, "cannot open %s: cairo cannot use it", shown.c_str());
      return ENOMEM;
    }
    face_ = face;  // kept, with its FreeType face, for as long as the module is loaded
    return 0;
  }

  int Write(const Page& page, DocumentKind kind, const DocumentSink& sink, char* why,
            std::size_t whySize) noexcept override {
    if (const int err = Prepare(why, whySize); err != 0) return err;
    platform::FpMaskGuard masked;
    Stream stream{&sink};
    cairo_surface_t* surface = nullptr;
    if (kind == DocumentKind::Svg) {
      // One user unit is one millimetre.
      surface = cairo_svg_surface_create_for_stream(WriteToSink, &stream, page.width, page.height);
      cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
      cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_MM);
    } else {
      surface = cairo_pdf_surface_create_for_stream(WriteToSink, &stream, page.width * kPointsPerMillimetre,
                                                    page.height * kPointsPerMillimetre);
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "circles");
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, kFixedDate);
    }
    cairo_t* cr = cairo_create(surface);
    if (kind == DocumentKind::Pdf) cairo_scale(cr, kPointsPerMillimetre, kPointsPerMillimetre);
    DrawPage(cr, page, face_);
    cairo_show_page(cr);
    const cairo_status_t drawn = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t finished = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (stream.error != 0) return stream.error;
    const cairo_status_t status = drawn != CAIRO_STATUS_SUCCESS ? drawn : finished;
    if (status == CAIRO_STATUS_SUCCESS) return 0;
    SayWhy(why, whySize, cairo_status_to_string(status));
    return status == CAIRO_STATUS_NO_MEMORY ? ENOMEM : EIO;
  }

 private:
  FT_Library library_ = nullptr;
  cairo_font_face_t* face_ = nullptr;
};

}  // namespace
}  // namespace plot::modules

CIRCLES_DEFINE_MODULE_NAME

extern "C" __attribute__((visibility("default"))) plot::DocumentWriter* circles_create_document_writer(int abi) {
  if (abi != plot::kDocumentModuleAbi) return nullptr;
  static plot::modules::CairoWriter writer;
  return &writer;
}
