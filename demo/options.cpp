#include "demo/options.h"

#include <optional>
#include <string_view>

#include "platform/runtime/message.h"
#include "plot/export/export.h"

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
     "output, or a device such as COM1, LPT1, NUL); --plot alone asks\n"
     "for the file's name at the console",
     TakePlot},
    {"--portrait", nullptr, Value::None, nullptr, "plot in portrait orientation", TakePortrait},
    {"--export", nullptr, Value::Required, "FILE",
     "also write the plotter's page, at true scale, to FILE.svg or\n"
     "FILE.pdf; give it twice for both",
     TakeExport},
    {"--help", "-h", Value::None, nullptr, "show this text", TakeHelp},
    {"--version", nullptr, Value::None, nullptr, "show the version", TakeVersion},
};

const Option* Find(std::string_view name) {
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
    const Option* option = name.empty() ? nullptr : Find(name);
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
  return result;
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
  return usage;
}

}  // namespace demo
