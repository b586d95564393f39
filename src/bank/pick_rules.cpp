/*
 * Turns a JSON rules file into PickRules and then picks question ids by those rules.
 * parsePickRules refuses unknown keys, wrong types and out-of-range values with a BankError.
 * pickByRules walks the rules in file order with one seeded mt19937_64 engine. For each rule it
 * keeps the candidates not yet taken that pass the topic, p and recency filters, then draws the
 * rule's count of them by a partial shuffle. Earlier rules choose first because the taken set is
 * shared. The same seed, rules and candidate order always give the same sections.
 */
#include "bank/pick_rules.h"

#include <algorithm>
#include <random>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace veltrane::bank {

namespace {

// Numbers the rule from 1 for people and adds its topic only when one is set, e.g. index 1 with
// topic Algebra gives "rule 2 (topic Algebra)".
std::string describe(std::size_t index, const PickRule& rule) {
  std::string d = "rule " + std::to_string(index + 1);
  if (!rule.topic.empty()) d += " (topic " + rule.topic + ")";
  return d;
}

}  // namespace

PickRules parsePickRules(const std::string& text, const std::string& shown) {
  nlohmann::json doc;
  try {
    // Only parse errors are caught here and prefixed with `shown`; the checks below report through
    // fail instead.
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw BankError(shown + ": not a rules file: " + e.what());
  }
  auto fail = [&](const std::string& what) { throw BankError(shown + ": " + what); };
  if (!doc.is_object()) fail("expected an object with \"rules\"");
  PickRules rules;
  // This first pass only reads "section" and refuses every key other than "section" and "rules".
  // Because it runs before any rule is read, the "section" check below holds wherever the key sits
  // in the object.
  for (const auto& [key, value] : doc.items()) {
    if (key == "section") {
      if (!value.is_string()) fail("\"section\" must be text");
      rules.section = value.get<std::string>();
    } else if (key != "rules") {
      fail("unknown key \"" + key + "\"");
    }
  }
  // A missing "rules" key, a non-array value or an empty list are all refused with the same
  // message.
  if (!doc.contains("rules") || !doc["rules"].is_array() || doc["rules"].empty()) fail("\"rules\" must list at least one rule");
  for (std::size_t i = 0; i < doc["rules"].size(); ++i) {
    const auto& r = doc["rules"][i];
    const std::string where = "rule " + std::to_string(i + 1) + ": ";
    if (!r.is_object()) fail(where + "expected an object");
    PickRule rule;
    for (const auto& [key, value] : r.items()) {
      if (key == "heading" || key == "topic") {
        if (!value.is_string()) fail(where + "\"" + key + "\" must be text");
        (key == "heading" ? rule.heading : rule.topic) = value.get<std::string>();
      } else if (key == "count") {
        // The range is checked on the value as long long before get<int>, so a number like
        // 5000000000 is refused rather than narrowed.
        if (!value.is_number_integer() || value.get<long long>() < 1 || value.get<long long>() > 199)
          fail(where + "\"count\" must be a whole number from 1 to 199");
        rule.count = value.get<int>();
      } else if (key == "p") {
        // Both bounds must be JSON numbers, and the check after reading them refuses a reversed
        // pair such as [0.9, 0.3] or any bound outside 0 to 1.
        if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
          fail(where + "\"p\" must be [low, high]");
        rule.pLow = value[0].get<double>();
        rule.pHigh = value[1].get<double>();
        if (!(rule.pLow >= 0 && rule.pLow <= rule.pHigh && rule.pHigh <= 1))
          fail(where + "\"p\" must be [low, high] with 0 <= low <= high <= 1");
      } else if (key == "not_given_within_days") {
        if (!value.is_number_integer() || value.get<long long>() < 1 || value.get<long long>() > 36500)
          fail(where + "\"not_given_within_days\" must be a whole number of days");
        rule.notGivenWithinDays = value.get<int>();
      } else {
        fail(where + "unknown key \"" + key + "\"");
      }
    }
    // A parsed count is always at least 1, so the default 0 can only mean the key was absent.
    if (rule.count == 0) fail(where + "\"count\" is missing");
    if (rule.notGivenWithinDays && rules.section.empty())
      fail(where + "\"not_given_within_days\" needs the file's \"section\"");
    rules.rules.push_back(rule);
  }
  return rules;
}

std::vector<PickedSection> pickByRules(const PickRules& rules, const std::vector<PickCandidate>& candidates,
                                       std::uint64_t seed) {
  // There is one engine for all rules, so the draws used by earlier rules shift the picks of later
  // ones.
  std::mt19937_64 engine(seed);
  std::unordered_set<std::size_t> taken;
  std::vector<PickedSection> sections;
  for (std::size_t r = 0; r < rules.rules.size(); ++r) {
    const PickRule& rule = rules.rules[r];
    const std::string topic = lowerAscii(rule.topic);
    std::vector<std::size_t> admitted;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      const PickCandidate& q = candidates[c];
      // A question picked by an earlier rule is never admitted again.
      if (taken.count(c) != 0) continue;
      // Topics match ASCII case-insensitively against any of the question's topics; an empty rule
      // topic admits every question.
      if (!topic.empty() &&
          std::none_of(q.topics.begin(), q.topics.end(), [&](const std::string& t) { return lowerAscii(t) == topic; }))
        continue;
      // A question with no lastP passes whatever the range is. Both bounds are inclusive, so p
      // 0.85 passes [0.3, 0.85].
      if (q.lastP && (*q.lastP < rule.pLow || *q.lastP > rule.pHigh)) continue;
      // A question with no days value passes. Otherwise it is kept out only while days < N, e.g.
      // with N 180 it is out at 179 days and admitted at 180.
      if (rule.notGivenWithinDays && q.daysSinceGivenToSection && *q.daysSinceGivenToSection < *rule.notGivenWithinDays)
        continue;
      admitted.push_back(c);
    }
    const auto wanted = static_cast<std::size_t>(rule.count);
    // When too few qualify the function throws, and the sections built for earlier rules are
    // dropped with it.
    if (admitted.size() < wanted) {
      throw BankError(describe(r, rule) + " asks for " + std::to_string(rule.count) +
                      (rule.count == 1 ? " question; " : " questions; ") + std::to_string(admitted.size()) + " qualify");
    }
    // A partial Fisher-Yates: the first `wanted` places get a uniform pick.
    PickedSection section;
    section.heading = rule.heading;
    for (std::size_t k = 0; k < wanted; ++k) {
      const std::size_t span = admitted.size() - k;
      // `limit` is the largest multiple of span that fits, and draws at or above it are redrawn so
      // that v % span is uniform. For example span 3 divides UINT64_MAX, so only UINT64_MAX itself
      // is redrawn.
      const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
      std::uint64_t v = engine();
      while (v >= limit) v = engine();
      // The chosen index is swapped into place k, so places 0 to k hold the picks in order. The
      // rest stay in admitted and can still be chosen at later steps.
      std::swap(admitted[k], admitted[k + static_cast<std::size_t>(v % span)]);
      taken.insert(admitted[k]);
      section.ids.push_back(candidates[admitted[k]].id);
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

}  // namespace veltrane::bank
