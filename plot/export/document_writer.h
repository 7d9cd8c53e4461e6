#pragma once

// What the plot library hands to its document module (circles-export.so,
// built on cairo): one page, ready to be drawn. The page is plain data in
// millimetres from its top left corner, so that the module needs nothing of
// the program and draws what it is given, no more.

#include <cstddef>
#include <cstdint>

namespace plot {

// An ink colour, 8 bits per component.
struct Ink {
  std::uint8_t r, g, b;
  friend bool operator==(const Ink&, const Ink&) = default;
};

// One item of the page, in the order the plotter drew them.
struct PageItem {
  enum class Kind : std::int32_t {
    Line,   // a stroke from (x1, y1) to (x2, y2), round ends; a dot when both ends are one point
    Label,  // text with its baseline starting at (x1, y1)
  };
  Kind kind;
  Ink ink;
  double x1, y1, x2, y2;              // millimetres, x to the right, y downwards
  double penWidth;                    // a line's width, millimetres
  double cellWidth;                   // a label's character pitch, millimetres
  double capHeight;                   // a label's height of capital letters, millimetres
  std::uint32_t textStart, textSize;  // a label's text in Page::text (UTF-8)
};

struct Page {
  double width, height;  // millimetres
  const PageItem* items;
  std::size_t itemCount;
  const char* text;  // the labels' texts, one after the other
};

enum class DocumentKind : std::int32_t { Svg = 1, Pdf = 2 };

// Where a document's bytes go: `write` returns 0, or an error number after
// which the module stops.
struct DocumentSink {
  void* closure;
  int (*write)(void* closure, const unsigned char* data, std::size_t size) noexcept;
};

class DocumentWriter {
 public:
  virtual ~DocumentWriter() = default;
  // Gets ready to write: opens the labels' font (DejaVu Sans Mono from its
  // file, or the file $CIRCLES_EXPORT_FONT names). Returns 0, or an error
  // number with a line of text in why[0..whySize) naming the font and what
  // is wrong with it. Called once before the first Write.
  virtual int Prepare(char* why, std::size_t whySize) noexcept = 0;
  // Writes the page as one document of `kind`. Returns 0, or an error
  // number (the sink's own, or EIO/ENOMEM for the module's failures) with a
  // line of text in why[0..whySize) saying what failed.
  virtual int Write(const Page& page, DocumentKind kind, const DocumentSink& sink, char* why,
                    std::size_t whySize) noexcept = 0;
};

// Entry point of the module: the writer for this interface's version, or
// nullptr when the module was built for another one.
inline constexpr int kDocumentModuleAbi = 2;
using DocumentModuleCreate = DocumentWriter* (*)(int abi);
inline constexpr const char* kDocumentModuleSymbol = "circles_create_document_writer";
inline constexpr const char* kDocumentModuleFile = "circles-export.so";

}  // namespace plot
