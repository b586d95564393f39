// PXOpt.INI through the options reader: any text is read without a crash,
// every line it cannot take is answered with its message, and the file is
// left as it was.
#include "app/options_file.h"
#include "fuzz_support.h"
#include "scripted_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto& folder = fuzz::ProgramFolder::get();
  folder.reset({{"PXOpt.INI", text}});
  AppFolder app(folder.root());
  OptionSettings settings = defaultOptionSettings();
  ScriptedUi ui;
  if (!loadOptionSettings(app, settings, ui)) fuzz::fail("an existing PXOpt.INI was not read");
  for (const auto& m : ui.messages)
    if (m.title != "PXOpt.INI Parameter Error") fuzz::fail("unexpected message " + m.title);
  folder.checkUntouched();
  return 0;
}
