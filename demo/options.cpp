// The command line as a table of options: parsing, the values' checks, the
// usage text. It only reads and checks: nothing is opened or drawn here.

#include "demo/options.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "demo/view.h"
#include "platform/runtime/message.h"
#include "platform/screen/graphics.h"
#include "plot/export/export.h"
#include "plot/plotter/plotter.h"

namespace demo {
namespace {

// Turns the argument list into a CommandLine and builds the usage text, both from one table,
// kOptions. ParseCommandLine finds each argument's entry, settles where its value comes from and
// hands it to the entry's take function, which checks the value and stores it or returns a
// complaint. An empty string means success throughout. Rules that involve several options
// (CheckBatch, CheckWindow, CheckReport) run after the last argument, so the order of the options
// does not matter to them. BatchScreenInMemory and ReportOnStandardOutput then answer questions
// that follow from the finished CommandLine.
enum class Value {
  None,      // --portrait
  Required,  // --screen=DRIVER or --screen DRIVER
  Optional,  // --plot or --plot=FILE (or --plot FILE)
};

// One row of the table, used by the parser and the usage text alike. `value` is a contract with
// `take`: for Required the parser passes a value or fails first, so those functions dereference it
// unchecked; for Optional they must test it; for None it is empty.
struct Option {
  const char* name;       // "--plot"
  const char* alias;      // "-h", or nullptr
  Value value;
  // nullptr where `value` is None; Spelling reads it for the other two kinds only.
  const char* valueName;  // "FILE", for the usage
  const char* help;       // lines of the usage text, "\n" between them
  // Takes the option into the command line; returns "" or what is wrong
  // with its value.
  std::string (*take)(CommandLine& line, std::optional<std::string_view> value);
};

// Any name is accepted here; main learns from SelectScreenDriver whether it exists. Clearing the
// flag matters: CheckBatch refuses a window or terminal only when it was asked for on the command
// line, and complaints name the environment variable only when it is the source.
std::string TakeScreen(CommandLine& line, std::optional<std::string_view> value) {
  line.screen = std::string(*value);
  line.screenFromEnvironment = false;
  return {};
}

std::string TakePlot(CommandLine& line, std::optional<std::string_view> value) {
  // An absent value and an empty one differ: --plot alone leaves plotFile unset, so that the name
  // is asked for at the console, while --plot= is refused.
  if (value && value->empty()) return "--plot= needs a file name (--plot=- is standard output)";
  line.run.plot = true;
  if (value) {
    line.run.plotFile = std::string(*value);
  } else {
    line.run.plotFile.reset();
  }
  return {};
}

std::string TakePlotDialect(CommandLine& line, std::optional<std::string_view> value) {
  const std::optional<plot::PlotDialect> dialect = plot::PlotDialectNamed(*value);
  if (!dialect) return "--plot-dialect=" + platform::Shown(*value) + ": the languages are PCL, HPGL2 and HPGL";
  line.run.plotDialect = *dialect;
  return {};
}

std::string TakePens(CommandLine& line, std::optional<std::string_view> value) {
  const std::string_view text = *value;
  int pens = 0;
  // At most three characters are taken, so `pens` stays at or below 999 and cannot overflow. "12"
  // gives 1, then 12; "007" reads as 7; "+6" and " 6" fail on their first character, and once
  // `digits` is false it stays false.
  bool digits = !text.empty() && text.size() <= 3;
  for (const char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) pens = pens * 10 + (c - '0');
  }
  if (!digits || pens < 1 || pens > plot::kMostPlotterPens) {
    return "--pens=" + platform::Shown(text) + ": the pens are a whole number from 1 to " +
           std::to_string(plot::kMostPlotterPens);
  }
  line.run.pens = pens;
  return {};
}

std::string TakePortrait(CommandLine& line, std::optional<std::string_view>) {
  line.run.portrait = true;
  return {};
}

std::string TakeExport(CommandLine& line, std::optional<std::string_view> value) {
  // The extension is checked while parsing, so a wrong one ends the run before any output is
  // opened. Each accepted file is appended, which is why MayRepeat lets this option come again.
  if (!plot::ExportKindFor(*value)) {
    return "--export=" + platform::Shown(*value) + ": the file's kind comes from its extension, .svg or .pdf";
  }
  line.run.exports.emplace_back(*value);
  return {};
}

// Exactly `count` numbers separated by commas into values[0..count).
std::string ReadNumbers(std::string_view option, std::string_view text, std::size_t count, const char* form,
                        Real* values) {
  // The complaint for a wrong count or an empty item; a filled item that cannot be read gets its
  // own complaint, which quotes that item alone.
  const auto wrongForm = [&] { return std::string(option) + " needs " + form + ", not '" + platform::Shown(text) + "'"; };
  std::size_t n = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the count is npos, which takes the rest of the text. For
    // "1.6,0.4,7.2" the commas are at 3 and 7, so the items start at 0, 4 and 8.
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    // Tested before the item is read, as values[count] lies outside the caller's array. "1,2,3,4"
    // with a count of 3 stops here at the fourth item, and so does the empty item after the last
    // comma of "1,2,3,".
    if (n == count) return wrongForm();
    if (!ReadExtended(item, values[n])) {
      if (item.empty()) return wrongForm();
      return std::string(option) + ": '" + platform::Shown(item) + "' is not a finite decimal number";
    }
    ++n;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Too few numbers: "1,2" with a count of 3 leaves the loop with n at 2. On any failure the
  // leading values may already be written, so callers must not use them.
  if (n != count) return wrongForm();
  return {};
}

// Whether a number as written is above 0: no minus sign, and a digit other
// than 0 before its exponent.
bool WrittenAboveZero(std::string_view text) {
  // A missing character is found at npos, the largest position, so one comparison covers all
  // cases. In "1e-5000" the minus at 2 comes after the "e" at 1 and belongs to the exponent; in
  // "-1" the minus at 0 comes before npos and the number is negative.
  if (text.find('-') < text.find_first_of("eE")) return false;
  for (const char c : text.substr(0, text.find_first_of("eE"))) {
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

// The complaint about a number above 0 as written that reads as 0 (1e-5000),
// or nothing.
std::string TooSmallComplaint(std::string_view option, std::string_view text, Real v) {
  // A plain "0" or "0e5" has no digit from 1 to 9 before its exponent and "-0" has the sign bit
  // set, so these give no complaint here and fall to the caller's own message about values not
  // above 0.
  if (v != 0.0L || std::signbit(v) || !WrittenAboveZero(text)) return {};
  return std::string(option) + ": '" + platform::Shown(text) +
         "' is too small: closer to 0 than any number the program holds";
}

// Shared by both circle options; `circle` is assigned only after the last check, so a refused
// value leaves it as it was. Only the radius is checked for having shrunk to 0, since a centre
// coordinate of 0 is valid.
std::string TakeCircle(std::optional<Circle>& circle, std::string_view option, std::string_view text) {
  Real v[3];
  if (std::string complaint = ReadNumbers(option, text, 3, "three numbers X,Y,R", v); !complaint.empty()) {
    return complaint;
  }
  for (const Real value : v) {
    // Written as a negated "<=" so that a NaN, for which every comparison is false, would be
    // refused too. fabs applies the limit to both signs.
    if (!(std::fabs(value) <= kLargestCircleValue)) {
      return std::string(option) + ": '" + platform::Shown(text) + "' has a value beyond 1e1000";
    }
  }
  // The radius is the last of the three numbers.
  if (std::string complaint = TooSmallComplaint(option, text.substr(text.rfind(',') + 1), v[2]); !complaint.empty()) {
    return complaint;
  }
  // Comes after the check for too small a number: a radius of 1e-5000 also fails this test, and
  // the user would be told that it must be greater than 0 although it was written so.
  if (!(v[2] > 0.0L)) return std::string(option) + ": the radius must be greater than 0";
  circle = Circle{{v[0], v[1]}, v[2]};
  return {};
}

std::string TakeCircle1(CommandLine& line, std::optional<std::string_view> value) {
  return TakeCircle(line.run.circle1, "--circle1", *value);
}

std::string TakeCircle2(CommandLine& line, std::optional<std::string_view> value) {
  return TakeCircle(line.run.circle2, "--circle2", *value);
}

std::string TakeScale(CommandLine& line, std::optional<std::string_view> value) {
  Real v = 0.0L;
  if (std::string complaint = ReadNumbers("--scale", *value, 1, "a number CM", &v); !complaint.empty()) {
    return complaint;
  }
  // 1e-5000: above 0 as written, 0 once read.
  if (std::string complaint = TooSmallComplaint("--scale", *value, v); !complaint.empty()) return complaint;
  if (!(v > 0.0L)) return "--scale: the scale must be greater than 0";
  line.run.scale = v;
  return {};
}

std::string TakeOrigin(CommandLine& line, std::optional<std::string_view> value) {
  Real v[2];
  if (std::string complaint = ReadNumbers("--origin", *value, 2, "two numbers X,Y", v); !complaint.empty()) {
    return complaint;
  }
  line.run.origin = Point{v[0], v[1]};
  return {};
}

// Only notes the wish. The circles may follow later on the command line, so the window is chosen
// in CheckWindow once all options are in.
std::string TakeFit(CommandLine& line, std::optional<std::string_view>) {
  line.fit = true;
  return {};
}

// After every option: the window that --fit chooses, or the one that --scale
// and --origin give, must fit.
std::string CheckWindow(CommandLine& line) {
  RunOptions& run = line.run;
  if (line.fit) {
    // Must come before the assignments below, which fill the same two fields: afterwards a chosen
    // scale could not be told from a given one.
    if (run.scale || run.origin) return "--fit chooses the scale and the origin: not with --scale or --origin";
    Circle c1{};
    Circle c2{};
    // Both circles start as the demonstration's and a given one replaces its counterpart, so --fit
    // with --circle1 alone fits that circle together with the demonstration's second.
    DemonstrationCircles(c1, c2);
    if (run.circle1) c1 = *run.circle1;
    if (run.circle2) c2 = *run.circle2;
    Real scale = 0.0L;
    Point corner{};
    if (!FitWindow(c1, c2, scale, corner)) return "--fit: no scale gives a world window around these circles that can be drawn (too far from the origin for their size, or too large or too small for the tick marks)";
    // From here on the run looks as if --scale and --origin had been given, so the rest of the
    // program needs no knowledge of --fit.
    run.scale = scale;
    run.origin = corner;
    return {};
  }
  // With neither option both fields stay unset and the demonstration's window is taken without a
  // check.
  if (!run.scale && !run.origin) return {};
  // The demonstration's own values where an option gives none.
  const Real scale = run.scale.value_or(kDemonstrationScale);
  const Point corner = run.origin.value_or(kDemonstrationOrigin);
  // The pair is checked together even if one option was given, because a scale can fit one corner
  // and not another. The value filled in for the check is not stored in the run.
  if (!WindowFits(scale, corner)) {
    std::string options;
    // Names only the options that were given: "--scale", "--origin" or "--scale and --origin".
    if (run.scale) options = "--scale";
    if (run.origin) options += options.empty() ? "--origin" : " and --origin";
    return options + ": the world window overflows (too large, too small or too far from the origin)";
  }
  return {};
}

std::string TakeBatch(CommandLine& line, std::optional<std::string_view>) {
  line.batch = true;
  return {};
}

// "auto" is not among them, so --batch together with --screen=auto passes CheckBatch.
bool ShowsOnADisplay(std::string_view screen) { return screen == "window" || screen == "terminal"; }

// A batch run shows nothing and waits for nobody: a window or a terminal
// asked for on the command line contradicts it.
std::string CheckBatch(const CommandLine& line) {
  // A window or terminal named by CIRCLES_SCREEN is only a default and no contradiction: --batch
  // overrides it, as BatchScreenInMemory then sends the drawing to memory.
  if (!line.batch || line.screenFromEnvironment || !ShowsOnADisplay(line.screen)) return {};
  return "--batch shows nothing on the screen: not with --screen=" + line.screen +
         " (--screen=png:FILE or trace:FILE writes it to a file)";
}

std::string TakeReport(CommandLine& line, std::optional<std::string_view> value) {
  // --report alone means text. An empty value, as in --report=, matches neither format and is
  // refused.
  if (!value || *value == "text") {
    line.report = ReportFormat::Text;
  } else if (*value == "json") {
    line.report = ReportFormat::Json;
  } else {
    return "--report=" + platform::Shown(*value) + ": the formats are text and json";
  }
  return {};
}

// Standard output holds one thing: the report, or the trace, the picture or
// the plot job that is written there.
std::string CheckReport(const CommandLine& line) {
  if (!line.report) return {};
  const char* what = nullptr;
  std::string option;
  // The screen is looked at first, so it is the one named if the plot job goes to "-" as well. Two
  // such outputs without --report pass here; main compares all outputs with one another in
  // CheckOutputs.
  if (const auto screen = platform::ScreenDriverOutput(line.screen); screen && screen->file == "-") {
    what = screen->what == "the trace" ? "the trace" : "the picture";
    option = line.screenFromEnvironment ? "CIRCLES_SCREEN=" + line.screen : "--screen=" + line.screen;
  } else if (line.run.plot && line.run.plotFile == "-") {
    what = "the plot job";
    option = "--plot=-";
  }
  if (what == nullptr) return {};
  return std::string("--report writes to standard output, which carries ") + what + " (" + option +
         "): give that a file";
}

// Parsing goes on after this, so a bad option later on the line still fails the run. If --help and
// --version are both given, the later one decides the action.
std::string TakeHelp(CommandLine& line, std::optional<std::string_view>) {
  line.action = Action::Help;
  return {};
}

std::string TakeVersion(CommandLine& line, std::optional<std::string_view>) {
  line.action = Action::Version;
  return {};
}

// The order here is the order of the usage text. A new row needs no other registration: the
// parser's record of options already seen is sized from this table. The take functions must be
// declared above it.
constexpr Option kOptions[] = {
    {"--screen", nullptr, Value::Required, "DRIVER",
     "auto (default), window, terminal, png:FILE, trace:FILE or none; "
     "FILE - is standard output. CIRCLES_SCREEN sets the default.",
     TakeScreen},
    {"--plot", nullptr, Value::Optional, "FILE",
     "also write the drawing as an HP-GL/2 job to FILE (- for standard "
     "output, or a device such as COM1, LPT1, NUL), to a network plotter "
     "socket://HOST[:PORT] (port 9100 unless given) or to a CUPS queue "
     "cups:QUEUE; --plot alone asks for the file's name at the console",
     TakePlot},
    {"--plot-dialect", nullptr, Value::Required, "LANG",
     "the plot job's language: PCL (default: HP-GL/2 inside PCL), "
     "HPGL2 (HP-GL/2 alone) or HPGL (plain HP-GL for classic pen plotters)",
     TakePlotDialect},
    {"--pens", nullptr, Value::Required, "N",
     "the pens of a classic plotter (default 6): in HPGL the drawing's colours go onto pens 1 to N in the "
     "order of their first use",
     TakePens},
    {"--portrait", nullptr, Value::None, nullptr,
     "plot in portrait orientation: the landscape window fitted onto the upright page, 1 cm of the scale "
     "about 0.73 cm on paper",
     TakePortrait},
    {"--export", nullptr, Value::Required, "FILE",
     "also write the plotter's page, at true scale, to FILE.svg or FILE.pdf; give it twice for both (with "
     "--portrait the landscape window is fitted onto the upright page, at about 0.73 of the scale)",
     TakeExport},
    {"--circle1", nullptr, Value::Required, "X,Y,R",
     "the first circle: centre (X, Y), radius R (default 1.6,0.4,7.2)", TakeCircle1},
    {"--circle2", nullptr, Value::Required, "X,Y,R",
     "the second circle (default -4.8,-0.7,5.5)", TakeCircle2},
    {"--scale", nullptr, Value::Required, "CM", "centimetres per world unit (default 1)", TakeScale},
    {"--origin", nullptr, Value::Required, "X,Y",
     "the world window's lower left corner (default -15,-10)", TakeOrigin},
    {"--fit", nullptr, Value::None, nullptr,
     "choose scale (1, 2, 5 times a power of ten) and origin so that "
     "both circles lie whole and centred in the window",
     TakeFit},
    {"--batch", nullptr, Value::None, nullptr,
     "no key wait, for scripts: the screen is drawn in memory unless --screen names png:FILE or "
     "trace:FILE; not with window or terminal. With no other output named (no picture, trace, plot job "
     "or document) the report's text goes to standard output",
     TakeBatch},
    {"--report", nullptr, Value::Optional, "FORMAT",
     "after the drawing, write the result on standard output: text (the default) the report's lines "
     "as drawn, json one JSON object of the circles, the points, the window and the scale (see circles(1))",
     TakeReport},
    {"--help", "-h", Value::None, nullptr, "show this text", TakeHelp},
    {"--version", nullptr, Value::None, nullptr, "show the version", TakeVersion},
};

// Names must match in full; abbreviations are not accepted. The pointer returned points into
// kOptions, which ParseCommandLine relies on to compute the row's index.
const Option* FindOption(std::string_view name) {
  for (const Option& o : kOptions) {
    if (name == o.name || (o.alias != nullptr && name == o.alias)) return &o;
  }
  return nullptr;
}

// A single "-" is not an option, so it can serve as the value that means standard output. A
// negative number such as "-15,-10" does count as one, which matters only where a value is
// optional.
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// Options without a value say the same thing twice; --export names one
// document more each time. Every other one has one value.
bool MayRepeat(const Option& o) { return o.value == Value::None || o.take == TakeExport; }

// The form shown in the usage text and in the complaint about a missing value: "--pens=N",
// "--plot[=FILE]", or the bare name for an option without a value.
std::string Spelling(const Option& o) {
  std::string s = o.name;
  if (o.value == Value::Required) s += std::string("=") + o.valueName;
  if (o.value == Value::Optional) s += std::string("[=") + o.valueName + "]";
  return s;
}

}  // namespace

// Stops at the first complaint, in argument order. The environment's screen is stored before the
// loop so that --screen can replace it; an empty variable counts as unset.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const char* environmentScreen) {
  ParsedCommandLine result;
  CommandLine& line = result.line;
  if (environmentScreen != nullptr && *environmentScreen != '\0') {
    line.screen = environmentScreen;
    line.screenFromEnvironment = true;
  }
  const auto fail = [&](std::string complaint) {
    result.ok = false;
    result.complaint = std::move(complaint);
    return result;
  };
  // One flag for each row rather than each spelling, so an option and its alias share theirs.
  bool given[std::size(kOptions)] = {};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // This view and the values cut from it point into `args`, which outlives the loop; the take
    // functions copy what they keep into strings or numbers.
    const std::string_view arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    const bool isOption = !optionsEnded && IsOption(arg);
    const std::size_t equals = arg.find('=');
    const std::string_view name = isOption ? arg.substr(0, equals) : std::string_view();
    const Option* option = name.empty() ? nullptr : FindOption(name);
    if (option == nullptr) {
      // Reached for a plain word, a single "-" and whatever follows "--": the program has no
      // positional arguments, so "--" only changes which complaint they get.
      if (!isOption) return fail("unexpected argument '" + platform::Shown(arg) + "'");
      return fail("unknown option '" + platform::Shown(arg) + "'");
    }
    // A second value would silently replace the first.
    bool& seen = given[static_cast<std::size_t>(option - kOptions)];
    if (seen && !MayRepeat(*option)) return fail(std::string(option->name) + " is given twice: give it once");
    seen = true;
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) {
      // An equals sign counts even with nothing after it, so --batch= is refused as well.
      if (option->value == Value::None) return fail(std::string(option->name) + " takes no value");
      value = arg.substr(equals + 1);
    } else if (option->value == Value::Required) {
      if (i + 1 >= args.size()) return fail(std::string(option->name) + " needs a value: " + Spelling(*option));
      // The next argument is taken whatever it looks like, which lets "--origin -15,-10" work. It
      // also means that "--screen --batch" takes "--batch" as the driver's name. Advancing i keeps
      // the value from being parsed as an argument itself.
      value = args[++i];
    } else if (option->value == Value::Optional && i + 1 < args.size() &&
               (!IsOption(args[i + 1]) || args[i + 1] == "-")) {
      // An optional value is taken from the next argument only if that does not look like an
      // option: "--report json" takes it, "--report --fit" does not. A file name that begins with
      // "-" therefore has to be written as --plot=NAME.
      value = args[++i];
    }
    if (std::string complaint = option->take(line, value); !complaint.empty()) return fail(std::move(complaint));
  }
  // Help and version need no consistent run, so combinations that a run would refuse do not keep
  // them from being shown.
  if (line.action == Action::Run) {
    if (std::string complaint = CheckBatch(line); !complaint.empty()) return fail(std::move(complaint));
    if (std::string complaint = CheckWindow(line); !complaint.empty()) return fail(std::move(complaint));
    if (std::string complaint = CheckReport(line); !complaint.empty()) return fail(std::move(complaint));
  }
  return result;
}

// True when a batch run's screen choice writes no file, and main then selects the memory screen.
// With png:FILE or trace:FILE it is false and the named driver stays in use.
bool BatchScreenInMemory(const CommandLine& line) {
  return line.batch && !platform::ScreenDriverOutput(line.screen);
}

// An explicit --report wins. Otherwise a batch run that would leave nothing behind, with no
// picture, trace, plot job or document, reports as text. main asks this both when it checks the
// outputs for collisions and when it writes the result, so the two cannot disagree.
std::optional<ReportFormat> ReportOnStandardOutput(const CommandLine& line) {
  if (line.report) return line.report;
  if (BatchScreenInMemory(line) && !line.run.plot && line.run.exports.empty()) return ReportFormat::Text;
  return std::nullopt;
}

namespace {

// Appends `text` cut into lines at blanks: the first line after `lead`, the
// others after `indent` blanks, none longer than kUsageWidth ("\n" in the
// text starts a new line).
void AppendWrapped(std::string& out, std::string lead, std::string_view text, std::size_t indent) {
  std::string line = std::move(lead);
  bool empty = true;  // nothing of the text on the line yet
  const auto endLine = [&] {
    out += line;
    out += '\n';
    line.assign(indent, ' ');
    empty = true;
  };
  while (!text.empty()) {
    const std::size_t blank = text.find_first_of(" \n");
    const std::string_view word = text.substr(0, blank);
    // The 1 is the blank that would go before the word. The first word on a line skips this test
    // and words are never split, so each pass consumes some text and the loop ends.
    if (!empty && line.size() + 1 + word.size() > kUsageWidth) endLine();
    if (!empty) line += ' ';
    line.append(word);
    empty = false;
    if (blank == std::string_view::npos) break;
    // The word before the break is already on the line, so the line can be closed now; the break
    // itself is then dropped like a blank.
    if (text[blank] == '\n') endLine();
    text.remove_prefix(blank + 1);
  }
  // After endLine the line holds exactly `indent` blanks, so a text that ends in "\n" adds no line
  // of blanks. A lead longer than the indent is written even if the text is empty.
  if (!empty || line.size() > indent) endLine();
}

}  // namespace

std::string UsageText() {
  std::string synopsis;
  // No spelling contains a blank, so AppendWrapped can break the synopsis only between options and
  // never inside a bracket.
  for (const Option& o : kOptions) synopsis += (synopsis.empty() ? "[" : " [") + Spelling(o) + "]";
  std::string usage;
  AppendWrapped(usage, "usage: circles ", synopsis, std::string("usage: circles ").size());
  usage +=
      "\n"
      "Intersects two circles, draws them on a 640 x 480 screen and waits for a key.\n"
      "\n";
  constexpr std::size_t kHelpColumn = 19;
  for (const Option& o : kOptions) {
    std::string head = "  " + Spelling(o);
    if (o.alias != nullptr) head += std::string(", ") + o.alias;
    // Strictly less, so that at least one blank separates head and help. "  --pens=N" has 10
    // characters and is padded to 19; "  --report[=FORMAT]" has exactly 19 and gets two blanks
    // instead, its help starting further right while the wrapped lines still begin at column 19.
    if (head.size() < kHelpColumn) {
      head.resize(kHelpColumn, ' ');
    } else {
      head += "  ";
    }
    AppendWrapped(usage, head, o.help, kHelpColumn);
  }
  if (!platform::ScreenModulesBuilt()) {
    usage += "\nThis build has no window or terminal driver (built without the screen modules).\n";
  }
  usage += '\n';
  AppendWrapped(usage, "",
                "Environment: CIRCLES_SCREEN, CIRCLES_COMn, CIRCLES_COMn_MODE, CIRCLES_LPTn, CIRCLES_MODULE_DIR, "
                "CIRCLES_PLOT_PATIENCE, CIRCLES_TERMINAL_GRAPHICS, CIRCLES_EXPORT_FONT, NO_COLOR.",
                2);
  AppendWrapped(usage, "",
                "Exit status: 0 done, 1 graphics did not start, 64 usage error, 101 disk full, 200, 205, 207 "
                "floating-point fault, N runtime error N, the system's error number (EPERM 1, ENONET 64 and "
                "ENETUNREACH 101 share their status with the above); see circles(1).",
                2);
  return usage;
}

}  // namespace demo
