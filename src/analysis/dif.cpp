#include "analysis/dif.h"

#include <cmath>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>

namespace veltrane {

// ETS classes (Zieky 1993, "Practical questions in the use of DIF statistics
// in test development"; Dorans & Holland 1993):
//   C  |Delta| >= 1.5 and |Delta| significantly greater than 1 (one-sided 5 %),
//   B  otherwise, when the MH chi-square is significant (p < .05) and |Delta| >= 1,
//   A  otherwise.
char etsClass(std::optional<double> delta, std::optional<double> se, double p) {
  if (!delta) return p < 0.05 ? 'C' : 'A';  // all of one group right or wrong in every stratum
  const double size = std::abs(*delta);
  const double z95 = boost::math::quantile(boost::math::normal_distribution<double>(), 0.95);
  if (size >= 1.5 && se && *se > 0 && (size - 1) / *se > z95) return 'C';
  if (p < 0.05 && size >= 1) return 'B';
  return 'A';
}

std::vector<DifItem> mantelHaenszel(const ScoreGroups& reference, const ScoreGroups& focal, bool correction) {
  const int k = reference.k;
  std::vector<DifItem> out(static_cast<std::size_t>(k));
  for (int j = 0; j < k; ++j) {
    DifItem& item = out[static_cast<std::size_t>(j)];
    double sumA = 0, sumE = 0, sumV = 0;
    // Robins-Breslow-Greenland sums: R = AD/T, S = BC/T, P = (A+D)/T, Q = (B+C)/T.
    double r = 0, s = 0, pr = 0, ps = 0, qs = 0;
    for (int t = 0; t <= k; ++t) {
      const double nr = static_cast<double>(reference.students(t)), nf = static_cast<double>(focal.students(t));
      const double total = nr + nf;
      if (total < 2) continue;
      const double a = static_cast<double>(reference.rightAt(t, j)), b = nr - a;
      const double c = static_cast<double>(focal.rightAt(t, j)), d = nf - c;
      const double m1 = a + c, m0 = b + d;
      item.nReference += reference.students(t);
      item.nFocal += focal.students(t);
      sumA += a;
      sumE += nr * m1 / total;
      sumV += nr * nf * m1 * m0 / (total * total * (total - 1));
      const double rt = a * d / total, st = b * c / total, pt = (a + d) / total, qt = (b + c) / total;
      r += rt;
      s += st;
      pr += pt * rt;
      ps += pt * st + qt * rt;
      qs += qt * st;
    }
    const double diff = std::abs(sumA - sumE);
    const double yates = correction && diff >= 0.5 ? 0.5 : 0;
    if (sumV > 0) {
      item.chi2 = (diff - yates) * (diff - yates) / sumV;
      item.p = boost::math::cdf(boost::math::complement(boost::math::chi_squared_distribution<double>(1), item.chi2));
    }
    if (r > 0 && s > 0) {
      item.alpha = r / s;
      item.delta = -2.35 * std::log(*item.alpha);
      const double var = pr / (2 * r * r) + ps / (2 * r * s) + qs / (2 * s * s);
      item.deltaSe = 2.35 * std::sqrt(var);
    }
    item.ets = etsClass(item.delta, item.deltaSe, item.p);
  }
  return out;
}

}  // namespace veltrane
