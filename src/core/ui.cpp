/*
 * ConsoleUi writes each message and input title to standard error, turning the messages' CR LF
 * breaks into LF, and never waits for a reply: message returns the caller's default answer and
 * input returns nullopt, as a cancelled box would.
 */
#include "core/ui.h"

#include <iostream>

namespace veltrane {

namespace {
// Messages break lines with CR LF; a terminal wants LF.
std::string forTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly followed by LF is dropped; a lone CR is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}
}  // namespace

Answer ConsoleUi::message(const std::string& title, const std::string& text, Icon, Buttons,
                          Answer defaultAnswer) {
  std::cerr << forTerminal(title) << ": " << forTerminal(text) << '\n';
  return defaultAnswer;
}

std::optional<std::string> ConsoleUi::input(const std::string& title, const std::string&,
                                            const std::string&) {
  std::cerr << forTerminal(title) << ": (no input in a headless run)\n";
  return std::nullopt;
}

}  // namespace veltrane
