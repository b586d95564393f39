// How precise a number-right score is at each raw score (binomial error
// models), and how consistently a cut classifies students on a parallel
// form (Subkoviak's single-administration estimate).
#pragma once

#include <optional>
#include <vector>

namespace veltrane {

// Lord's binomial error at raw score x of k items: sqrt(x (k - x) / (k - 1)); 0 for k < 2.
double lordCsem(int x, int k);
// Keats' factor sqrt((1 - KR20) / (1 - KR21)); none when 1 - KR21 <= 0 or KR20 > 1.
std::optional<double> keatsFactor(double kr20, double kr21);

// KR-21 of a number-right test of k items from the students per raw score
// 0..k (mean and variance with N, as KR-20 here); 0 without spread or k < 2.
double kr21(const std::vector<long>& perScore);

// The raw cut of a percent cut: the smallest x with 100 x / k >= percent.
int rawCut(double percent, int k);

struct Consistency {
  double cutPercent = 0;
  int cutRaw = 0;
  double agreement = 0;          // expected proportion classified alike on two forms
  std::optional<double> kappa;   // none when chance agreement is 1
};

// Each student's true proportion by Kelley's regression with `reliability`
// (clamped to 0..1), a binomial parallel form, P^2 + (1 - P)^2 averaged; kappa
// against the chance agreement of the mean pass probability.
Consistency subkoviak(const std::vector<long>& perScore, double reliability, double cutPercent);

}  // namespace veltrane
