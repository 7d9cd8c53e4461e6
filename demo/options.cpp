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

enum class Value {
  None,      // --portrait
  Required,  // --screen=DRIVER or --screen DRIVER
  Optional,  // --plot or --plot=FILE (or --plot FILE)
};

struct Option {
  const char* name;       // "--plot"
  const char* alias;      // "-h", or nullptr
  Value value;
  const char* valueName;  // "FILE", for the usage
  const char* help;       // lines of the usage text, "\n" between them
  // Takes the option into the command line; returns "" or what is wrong
  // with its value.
  std::string (*take)(CommandLine& line, std::optional<std::string_view> value);
};

std::string TakeScreen(CommandLine& line, std::optional<std::string_view> value) {
  line.screen = std::string(*value);
  line.screenFromEnvironment = false;
  return {};
}

std::string TakePlot(CommandLine& line, std::optional<std::string_view> value) {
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
  if (!plot::ExportKindFor(*value)) {
    return "--export=" + platform::Shown(*value) + ": the file's kind comes from its extension, .svg or .pdf";
  }
  line.run.exports.emplace_back(*value);
  return {};
}

// Exactly `count` numbers separated by commas into values[0..count).
std::string ReadNumbers(std::string_view option, std::string_view text, std::size_t count, const char* form,
                        Real* values) {
  const auto wrongForm = [&] { return std::string(option) + " needs " + form + ", not '" + platform::Shown(text) + "'"; };
  std::size_t n = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (n == count) return wrongForm();
    if (!ReadExtended(item, values[n])) {
      if (item.empty()) return wrongForm();
      return std::string(option) + ": '" + platform::Shown(item) + "' is not a finite decimal number";
    }
    ++n;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (n != count) return wrongForm();
  return {};
}

// Whether a number as written is above 0: no minus sign, and a digit other
// than 0 before its exponent.
bool WrittenAboveZero(std::string_view text) {
  if (text.find('-') < text.find_first_of("eE")) return false;
  for (const char c : text.substr(0, text.find_first_of("eE"))) {
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

// The complaint about a number above 0 as written that reads as 0 (1e-5000),
// or nothing.
std::string TooSmallComplaint(std::string_view option, std::string_view text, Real v) {
  if (v != 0.0L || std::signbit(v) || !WrittenAboveZero(text)) return {};
  return std::string(option) + ": '" + platform::Shown(text) +
         "' is too small: closer to 0 than any number the program holds";
}

std::string TakeCircle(std::optional<Circle>& circle, std::string_view option, std::string_view text) {
  Real v[3];
  if (std::string complaint = ReadNumbers(option, text, 3, "three numbers X,Y,R", v); !complaint.empty()) {
    return complaint;
  }
  for (const Real value : v) {
    if (!(std::fabs(value) <= kLargestCircleValue)) {
      return std::string(option) + ": '" + platform::Shown(text) + "' has a value beyond 1e1000";
    }
  }
  // The radius is the last of the three numbers.
  if (std::string complaint = TooSmallComplaint(option, text.substr(text.rfind(',') + 1), v[2]); !complaint.empty()) {
    return complaint;
  }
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

std::string TakeFit(CommandLine& line, std::optional<std::string_view>) {
  line.fit = true;
  return {};
}

// After every option: the window that --fit chooses, or the one that --scale
// and --origin give, must fit.
std::string CheckWindow(CommandLine& line) {
  RunOptions& run = line.run;
  if (line.fit) {
    if (run.scale || run.origin) return "--fit chooses the scale and the origin: not with --scale or --origin";
    Circle c1{};
    Circle c2{};
    DemonstrationCircles(c1, c2);
    if (run.circle1) c1 = *run.circle1;
    if (run.circle2) c2 = *run.circle2;
    Real scale = 0.0L;
    Point corner{};
    if (!FitWindow(c1, c2, scale, corner)) return "--fit: no scale gives a world window around these circles that can be drawn (too far from the origin for their size, or too large or too small for the tick marks)";
    run.scale = scale;
    run.origin = corner;
    return {};
  }
  if (!run.scale && !run.origin) return {};
  // The demonstration's own values where an option gives none.
  const Real scale = run.scale.value_or(kDemonstrationScale);
  const Point corner = run.origin.value_or(kDemonstrationOrigin);
  if (!WindowFits(scale, corner)) {
    std::string options;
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

bool ShowsOnADisplay(std::string_view screen) { return screen == "window" || screen == "terminal"; }

// A batch run shows nothing and waits for nobody: a window or a terminal
// asked for on the command line contradicts it.
std::string CheckBatch(const CommandLine& line) {
  if (!line.batch || line.screenFromEnvironment || !ShowsOnADisplay(line.screen)) return {};
  return "--batch shows nothing on the screen: not with --screen=" + line.screen +
         " (--screen=png:FILE or trace:FILE writes it to a file)";
}

std::string TakeHelp(CommandLine& line, std::optional<std::string_view>) {
  line.action = Action::Help;
  return {};
}

std::string TakeVersion(CommandLine& line, std::optional<std::string_view>) {
  line.action = Action::Version;
  return {};
}

constexpr Option kOptions[] = {
    {"--screen", nullptr, Value::Required, "DRIVER",
     "auto (default), window, terminal, png:FILE, trace:FILE or none;\n"
     "FILE - is standard output. CIRCLES_SCREEN sets the default.",
     TakeScreen},
    {"--plot", nullptr, Value::Optional, "FILE",
     "also write the drawing as an HP-GL/2 job to FILE (- for standard\n"
     "output, or a device such as COM1, LPT1, NUL), to a network plotter\n"
     "socket://HOST[:PORT] (port 9100 unless given) or to a CUPS queue\n"
     "cups:QUEUE; --plot alone asks for the file's name at the console",
     TakePlot},
    {"--plot-dialect", nullptr, Value::Required, "LANG",
     "the plot job's language: PCL (default: HP-GL/2 inside PCL),\n"
     "HPGL2 (HP-GL/2 alone) or HPGL (plain HP-GL for classic pen plotters)",
     TakePlotDialect},
    {"--pens", nullptr, Value::Required, "N",
     "the pens of a classic plotter (default 6): in HPGL the drawing's\n"
     "colours go onto pens 1 to N in the order of their first use",
     TakePens},
    {"--portrait", nullptr, Value::None, nullptr, "plot in portrait orientation", TakePortrait},
    {"--export", nullptr, Value::Required, "FILE",
     "also write the plotter's page, at true scale, to FILE.svg or\n"
     "FILE.pdf; give it twice for both",
     TakeExport},
    {"--circle1", nullptr, Value::Required, "X,Y,R",
     "the first circle: centre (X, Y), radius R (default 1.6,0.4,7.2)", TakeCircle1},
    {"--circle2", nullptr, Value::Required, "X,Y,R",
     "the second circle (default -4.8,-0.7,5.5)", TakeCircle2},
    {"--scale", nullptr, Value::Required, "CM", "centimetres per world unit (default 1)", TakeScale},
    {"--origin", nullptr, Value::Required, "X,Y",
     "the world window's lower left corner (default -15,-10)", TakeOrigin},
    {"--fit", nullptr, Value::None, nullptr,
     "choose scale (1, 2, 5 times a power of ten) and origin so that\n"
     "both circles lie whole and centred in the window",
     TakeFit},
    {"--batch", nullptr, Value::None, nullptr,
     "no key wait, for scripts: the screen is drawn in memory unless\n"
     "--screen names png:FILE or trace:FILE; not with window or terminal",
     TakeBatch},
    {"--help", "-h", Value::None, nullptr, "show this text", TakeHelp},
    {"--version", nullptr, Value::None, nullptr, "show the version", TakeVersion},
};

const Option* FindOption(std::string_view name) {
  for (const Option& o : kOptions) {
    if (name == o.name || (o.alias != nullptr && name == o.alias)) return &o;
  }
  return nullptr;
}

bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

std::string Spelling(const Option& o) {
  std::string s = o.name;
  if (o.value == Value::Required) s += std::string("=") + o.valueName;
  if (o.value == Value::Optional) s += std::string("[=") + o.valueName + "]";
  return s;
}

}  // namespace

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
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::size_t equals = arg.find('=');
    const std::string_view name = IsOption(arg) ? arg.substr(0, equals) : std::string_view();
    const Option* option = name.empty() ? nullptr : FindOption(name);
    if (option == nullptr) {
      if (!IsOption(arg)) return fail("unexpected argument '" + platform::Shown(arg) + "'");
      return fail("unknown option '" + platform::Shown(arg) + "'");
    }
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) {
      if (option->value == Value::None) return fail(std::string(option->name) + " takes no value");
      value = arg.substr(equals + 1);
    } else if (option->value == Value::Required) {
      if (i + 1 >= args.size()) return fail(std::string(option->name) + " needs a value: " + Spelling(*option));
      value = args[++i];
    } else if (option->value == Value::Optional && i + 1 < args.size() &&
               (!IsOption(args[i + 1]) || args[i + 1] == "-")) {
      value = args[++i];
    }
    if (std::string complaint = option->take(line, value); !complaint.empty()) return fail(std::move(complaint));
  }
  if (line.action == Action::Run) {
    if (std::string complaint = CheckBatch(line); !complaint.empty()) return fail(std::move(complaint));
    if (std::string complaint = CheckWindow(line); !complaint.empty()) return fail(std::move(complaint));
  }
  return result;
}

bool BatchScreenInMemory(const CommandLine& line) {
  return line.batch && !platform::ScreenDriverOutput(line.screen);
}

std::string UsageText() {
  std::string usage = "usage: circles";
  for (const Option& o : kOptions) usage += " [" + Spelling(o) + "]";
  usage +=
      "\n\n"
      "Intersects two circles, draws the scene on a 640 x 480 screen and waits for a key.\n"
      "\n";
  for (const Option& o : kOptions) {
    std::string head = "  " + Spelling(o);
    if (o.alias != nullptr) head += std::string(", ") + o.alias;
    std::string_view help = o.help;
    bool first = true;
    while (!help.empty()) {
      const std::size_t end = help.find('\n');
      const std::string_view text = help.substr(0, end);
      std::string lead = first ? head : std::string();
      if (lead.size() < 19) lead.resize(19, ' ');
      else if (first) lead += "  ";
      usage += lead;
      usage.append(text);
      usage += '\n';
      first = false;
      help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    }
  }
  if (!platform::ScreenModulesBuilt()) {
    usage += "\nThis build has no window or terminal driver (built without the screen modules).\n";
  }
  usage +=
      "\n"
      "Environment: CIRCLES_SCREEN, CIRCLES_COMn, CIRCLES_COMn_MODE, CIRCLES_LPTn, CIRCLES_MODULE_DIR,"
      " CIRCLES_PLOT_PATIENCE,"
      " CIRCLES_TERMINAL_GRAPHICS, CIRCLES_EXPORT_FONT, NO_COLOR.\n"
      "Exit status: 0 done, 1 graphics did not start, 2 usage, N runtime error N; see circles(1).\n";
  return usage;
}

}  // namespace demo
