// PXOpt.INI's lines through the options reader, from memory: any text is read
// without a crash, and every line it cannot take is answered with its message
// and no other.
#include "app/options_file.h"
#include "core/text_writer.h"
#include "fuzz_support.h"
#include "scripted_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  const std::vector<std::string> lines = splitLines(std::string_view(reinterpret_cast<const char*>(data), size));
  OptionSettings settings = defaultOptionSettings();
  ScriptedUi ui;
  applyOptionLines(lines, settings, ui);
  for (const auto& m : ui.messages)
    if (m.title != "PXOpt.INI Parameter Error") fuzz::fail("unexpected message " + m.title);
  if (ui.messages.size() > lines.size()) fuzz::fail("more messages than lines");
  if (settings.masteryPercent < 0 || settings.masteryPercent > 100) fuzz::fail("mastery outside 0..100");
  return 0;
}
