// Windows for tests: each modal window is a function that drives the model it
// is given (the default closes at once, like Cancel), and every opening is
// counted.
#pragma once

#include <functional>
#include <optional>

#include "app/desktop.h"

namespace veltrane {

class ScriptedWindows : public Windows {
public:
  void help() override { ++helpOpened; }
  void options(OptionsDialog& dialog) override {
    ++optionsOpened;
    if (onOptions) onOptions(dialog);
  }
  void answerPath(AnswerPathDialog& dialog) override {
    ++answerPathOpened;
    if (onAnswerPath) onAnswerPath(dialog);
  }
  void referencePath(ReferencePathDialog& dialog) override {
    ++referencePathOpened;
    if (onReferencePath) onReferencePath(dialog);
  }
  bool showResults(const ResultsView& view) override {
    ++resultsShown;
    shownResults = view;
    return true;
  }

  std::function<void(OptionsDialog&)> onOptions;
  std::function<void(AnswerPathDialog&)> onAnswerPath;
  std::function<void(ReferencePathDialog&)> onReferencePath;
  int helpOpened = 0;
  int optionsOpened = 0;
  int answerPathOpened = 0;
  int referencePathOpened = 0;
  int resultsShown = 0;
  std::optional<ResultsView> shownResults;  // the view shown last
};

}  // namespace veltrane
