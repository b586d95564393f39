// Picking a test's questions by rules: for each rule, a count of questions
// on a topic, within a difficulty range where the history knows p, and not
// given to the section in the last N days. Rules are met in order and a
// question is never picked twice; among the questions a rule admits the
// pick is random, reproducibly from the seed.
//
// The rules file (JSON):
//   { "section": "10B",                       optional: the class the test is for
//     "rules": [ { "heading": "Algebra",       optional: printed above the rule's questions
//                  "topic": "Algebra",         optional: "" = any topic
//                  "count": 5,
//                  "p": [0.3, 0.85],           optional: a question without history passes
//                  "not_given_within_days": 180 } ] }   optional, needs "section"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/question.h"

namespace veltrane::bank {

struct PickRule {
  std::string heading;
  std::string topic;
  int count = 0;
  double pLow = 0, pHigh = 1;
  std::optional<int> notGivenWithinDays;
};

struct PickRules {
  std::string section;
  std::vector<PickRule> rules;
};

// Throws BankError "<shown>: <what>" for text that is no rules file.
PickRules parsePickRules(const std::string& text, const std::string& shown);

// What the bank knows of one question, for the rules.
struct PickCandidate {
  std::string id;
  std::vector<std::string> topics;
  std::optional<double> lastP;                  // p of its last administration
  std::optional<int> daysSinceGivenToSection;   // to PickRules::section
};

struct PickedSection {
  std::string heading;
  std::vector<std::string> ids;  // in picking order
};

// One section per rule. Throws BankError naming the first rule that cannot be
// met ("rule 2 (topic Algebra) asks for 5 questions; 3 qualify"); nothing is
// picked then.
std::vector<PickedSection> pickByRules(const PickRules& rules, const std::vector<PickCandidate>& candidates,
                                       std::uint64_t seed);

}  // namespace veltrane::bank
