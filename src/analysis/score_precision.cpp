/*
 * Computes binomial error models and classification consistency from the count of students at each
 * raw score 0..k, where k is the vector size minus one. momentsOf supplies the count, mean and
 * variance (divided by N), which kr21 and subkoviak share. rawCut turns a percent cut into the raw
 * score from which subkoviak counts a binomial pass.
 */
#include "analysis/score_precision.h"

#include <algorithm>
#include <cmath>

#include <boost/math/distributions/binomial.hpp>

namespace veltrane {

double lordCsem(int x, int k) {
  // The error is 0 at x = 0 and x = k. For example, x = 3 of k = 5 gives sqrt(3 x 2 / 4), about
  // 1.22.
  if (k < 2 || x <= 0 || x >= k) return 0;
  return std::sqrt(static_cast<double>(x) * (k - x) / (k - 1));
}

std::optional<double> keatsFactor(double kr20, double kr21) {
  // The negated comparison also returns none when KR21 is NaN.
  if (!(1 - kr21 > 0) || kr20 > 1) return std::nullopt;
  return std::sqrt((1 - kr20) / (1 - kr21));
}

namespace {
struct Moments {
  double n = 0, mean = 0, variance = 0;
};
Moments momentsOf(const std::vector<long>& perScore) {
  Moments m;
  double sum = 0, squares = 0;
  for (std::size_t x = 0; x < perScore.size(); ++x) {
    const double count = static_cast<double>(perScore[x]), score = static_cast<double>(x);
    m.n += count;
    sum += count * score;
    squares += count * score * score;
  }
  if (m.n > 0) {
    m.mean = sum / m.n;
    m.variance = std::max(0.0, squares / m.n - m.mean * m.mean);
  }
  return m;
}
}  // namespace

double kr21(const std::vector<long>& perScore) {
  const int k = static_cast<int>(perScore.size()) - 1;
  const Moments m = momentsOf(perScore);
  if (k < 2 || m.n < 2 || !(m.variance > 0)) return 0;
  return static_cast<double>(k) / (k - 1) * (1 - m.mean * (k - m.mean) / (k * m.variance));
}

int rawCut(double percent, int k) {
  for (int x = 0; x <= k; ++x)
    if (100.0 * x >= percent * k - 1e-9 * std::max(1, k)) return x;
  return k + 1;  // above 100 %: nobody passes
}

Consistency subkoviak(const std::vector<long>& perScore, double reliability, double cutPercent) {
  const int k = static_cast<int>(perScore.size()) - 1;
  Consistency out;
  out.cutPercent = cutPercent;
  out.cutRaw = rawCut(cutPercent, k);
  const Moments m = momentsOf(perScore);
  if (m.n <= 0 || k < 1) return out;
  const double rel = std::clamp(reliability, 0.0, 1.0);
  double agreement = 0, passing = 0;
  for (int x = 0; x <= k; ++x) {
    const double count = static_cast<double>(perScore[static_cast<std::size_t>(x)]);
    if (count == 0) continue;
    // Kelley's regression pulls x/k toward the mean proportion by 1 - reliability. A reliability
    // of 0 gives every student the mean proportion.
    const double trueProportion = std::clamp(rel * x / k + (1 - rel) * m.mean / k, 0.0, 1.0);
    double pass;
    if (out.cutRaw <= 0) pass = 1;
    else if (out.cutRaw > k) pass = 0;
    else
      pass = boost::math::cdf(boost::math::complement(boost::math::binomial_distribution<double>(k, trueProportion),
                                                      out.cutRaw - 1));
    agreement += count * (pass * pass + (1 - pass) * (1 - pass));
    passing += count * pass;
  }
  out.agreement = agreement / m.n;
  const double meanPass = passing / m.n;
  const double chance = meanPass * meanPass + (1 - meanPass) * (1 - meanPass);
  if (chance < 1 - 1e-12) out.kappa = (out.agreement - chance) / (1 - chance);
  return out;
}

}  // namespace veltrane
