// The scripted Ui of the tests: records every call in order and answers
// from queues (the default answer / nullopt when a queue is empty).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/ui.h"

namespace veltrane {

class ScriptedUi : public Ui {
public:
  struct Message {
    std::string title;
    std::string text;
    Icon icon;
    Buttons buttons;
    Answer defaultAnswer;
  };

  Answer message(const std::string& title, const std::string& text, Icon icon, Buttons buttons,
                 Answer defaultAnswer) override;
  using Ui::message;
  std::optional<std::string> input(const std::string& title, const std::string& prompt,
                                   const std::string& defaultText) override;
  void monitorShow() override { monitorShown = true; events.push_back("monitor show"); }
  void monitorSetLine(int line, const std::string& text) override;
  void monitorClose() override { monitorShown = false; events.push_back("monitor close"); }
  void busy(bool on) override { events.push_back(on ? "busy on" : "busy off"); }
  void beep() override { events.push_back("beep"); }
  void refreshResultsList() override { events.push_back("refresh results"); }

  // Titles of the messages shown, in order.
  std::vector<std::string> titles() const;
  // Number of messages shown with this title.
  int count(const std::string& title) const;

  std::deque<Answer> answers;                       // answers to messages, in order
  std::deque<std::optional<std::string>> inputs;    // answers to input boxes, in order
  std::vector<Message> messages;
  std::vector<std::string> prompts;                 // input box prompts shown
  std::vector<std::string> offered;                 // the text each input box opened with
  std::string monitorLines[6];
  std::vector<std::string> monitorHistory;          // every monitorSetLine as "i:text"
  std::vector<std::string> events;
  bool monitorShown = false;
};

}  // namespace veltrane
