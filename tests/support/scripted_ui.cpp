/*
 * Each Ui call is logged to events and to its own record before any answer is picked, so tests can
 * check order and content; titles and count read the messages record afterwards.
 */
#include "scripted_ui.h"

#include <algorithm>

namespace veltrane {

Answer ScriptedUi::message(const std::string& title, const std::string& text, Icon icon,
                           Buttons buttons, Answer defaultAnswer) {
  messages.push_back({title, text, icon, buttons, defaultAnswer});
  events.push_back("message " + title);
  // Queued answers go out strictly in call order, whatever the title of the message.
  if (answers.empty()) return defaultAnswer;
  Answer a = answers.front();
  answers.pop_front();
  return a;
}

std::optional<std::string> ScriptedUi::input(const std::string& title, const std::string& prompt,
                                             const std::string& defaultText) {
  prompts.push_back(prompt);
  offered.push_back(defaultText);
  events.push_back("input " + title);
  if (inputs.empty()) return std::nullopt;
  auto a = inputs.front();
  inputs.pop_front();
  return a;
}

void ScriptedUi::monitorSetLine(int line, const std::string& text) {
  // An index outside 0 to 5 is kept only in monitorHistory, so -1 still shows up as "-1:text".
  if (line >= 0 && line < 6) monitorLines[line] = text;
  monitorHistory.push_back(std::to_string(line) + ":" + text);
}

std::vector<std::string> ScriptedUi::titles() const {
  std::vector<std::string> t;
  for (const auto& m : messages) t.push_back(m.title);
  return t;
}

int ScriptedUi::count(const std::string& title) const {
  return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                        [&](const Message& m) { return m.title == title; }));
}

}  // namespace veltrane
