#include "app/design_outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/results_file.h"
#include "export/layout_export.h"

#include "i18n/tr.h"

namespace lorvexad {

OutputSet::StdoutSink stdout_sink(const CliIo& io) {
  return [&io](std::string_view text) {
    io.out(text);
    return io.out_error ? io.out_error() : 0;
  };
}

OutputSet design_outputs(const DesignArgs& args, const RunSettings& settings, const CliIo& io) {
  OutputSet set(stdout_sink(io));
  if (!args.no_out) set.add_file("--out", args.out.value_or(std::string(RESULTS_FILE_NAME)));
  if (args.json) set.add_file("--json", *args.json);
  add_shared_outputs(set, settings);
  return set;
}

void add_shared_outputs(OutputSet& set, const RunSettings& settings) {
  if (settings.s2p) set.add_file("--s2p", *settings.s2p);
  if (settings.plot) set.add_file("--plot", *settings.plot);
  if (settings.csv) set.add_file("--csv", *settings.csv);
  if (settings.report) set.add_file("--report", *settings.report);
  if (settings.gerber) set.add_folder("--gerber", *settings.gerber, layout_export::gerber_set_names());
  if (settings.kicad) set.add_file("--kicad", *settings.kicad);
  if (settings.svg) set.add_file("--svg", *settings.svg);
  if (settings.fullwave.s2p) set.add_file("--fullwave-s2p", *settings.fullwave.s2p);
}

std::string shown_path(std::string_view path) {
  std::string out;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string write_failure_message(std::string_view prefix, const OutputSet::Failure& f) {
  std::string m(prefix);
  m += f.path == "-" ? std::string(i18n::tr("стандартный вывод не записан: "))
                     : i18n::format(i18n::tr("файл %s не записан: "), shown_path(f.path).c_str());
  if (f.fifo_without_reader) m += i18n::tr("канал без читателя - ");
  m += std::string(std::strerror(f.err)) + " " + i18n::format(i18n::tr("(ошибка %d)"), f.err);
  if (!f.replaced.empty()) {
    m += i18n::tr("; уже заменены:");
    for (const std::string& o : f.replaced) m += " " + o;
  }
  m += "\n";
  return m;
}

int check_outputs(OutputSet& outputs, std::string_view prefix, const CliIo& io) {
  const OutputSet::Failure f = outputs.open();
  if (f.err == 0) return EXIT_OK;
  if (f.empty_path) {
    io.err(std::string(prefix) + f.option + ": " + i18n::tr("пустое имя файла") + "\n");
    return EXIT_USAGE;
  }
  io.err(write_failure_message(prefix, f));
  return EXIT_WRITE_FAILED;
}

int commit_outputs(OutputSet& outputs, std::string_view prefix, const CliIo& io, int code) {
  const OutputSet::Failure f = outputs.commit();
  if (f.err == 0) return code;
  io.err(write_failure_message(prefix, f));
  return EXIT_WRITE_FAILED;
}

}  // namespace lorvexad
