#include "analysis/rasch.h"

#include <algorithm>
#include <cmath>

namespace veltrane {

namespace {

using Vec = std::vector<double>;

// Cholesky factor of a symmetric positive definite n x n matrix (row-major),
// in place; false when it is not positive definite.
bool cholesky(Vec& a, int n) {
  for (int j = 0; j < n; ++j) {
    double d = a[static_cast<std::size_t>(j * n + j)];
    for (int m = 0; m < j; ++m) d -= a[static_cast<std::size_t>(j * n + m)] * a[static_cast<std::size_t>(j * n + m)];
    if (!(d > 0) || !std::isfinite(d)) return false;
    const double l = std::sqrt(d);
    a[static_cast<std::size_t>(j * n + j)] = l;
    for (int i = j + 1; i < n; ++i) {
      double s = a[static_cast<std::size_t>(i * n + j)];
      for (int m = 0; m < j; ++m) s -= a[static_cast<std::size_t>(i * n + m)] * a[static_cast<std::size_t>(j * n + m)];
      a[static_cast<std::size_t>(i * n + j)] = s / l;
    }
  }
  return true;
}

Vec choleskySolve(const Vec& l, int n, Vec b) {
  for (int i = 0; i < n; ++i) {
    double s = b[static_cast<std::size_t>(i)];
    for (int m = 0; m < i; ++m) s -= l[static_cast<std::size_t>(i * n + m)] * b[static_cast<std::size_t>(m)];
    b[static_cast<std::size_t>(i)] = s / l[static_cast<std::size_t>(i * n + i)];
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = b[static_cast<std::size_t>(i)];
    for (int m = i + 1; m < n; ++m) s -= l[static_cast<std::size_t>(m * n + i)] * b[static_cast<std::size_t>(m)];
    b[static_cast<std::size_t>(i)] = s / l[static_cast<std::size_t>(i * n + i)];
  }
  return b;
}

// gamma without the items `skipA` and `skipB` (-1: none).
Vec esfWithout(const Vec& eps, int skipA, int skipB) {
  Vec g(eps.size() + 1, 0.0);
  g[0] = 1;
  int used = 0;
  for (int i = 0; i < static_cast<int>(eps.size()); ++i) {
    if (i == skipA || i == skipB) continue;
    ++used;
    const double e = eps[static_cast<std::size_t>(i)];
    for (int r = used; r >= 1; --r) g[static_cast<std::size_t>(r)] += e * g[static_cast<std::size_t>(r - 1)];
  }
  return g;
}

// The conditional information matrix (k x k, row-major) and the expected
// item scores at difficulties b, for students per score n[0..k].
struct Conditional {
  Vec info;       // -Hessian of the conditional log-likelihood
  Vec expected;   // sum_t n_t pi_it
  bool finite = true;
};

Conditional conditional(const Vec& b, const std::vector<double>& n) {
  const int k = static_cast<int>(b.size());
  Vec eps(static_cast<std::size_t>(k));
  for (int i = 0; i < k; ++i) eps[static_cast<std::size_t>(i)] = std::exp(-b[static_cast<std::size_t>(i)]);
  const Vec gamma = elementarySymmetric(eps);
  std::vector<Vec> without(static_cast<std::size_t>(k));
  for (int i = 0; i < k; ++i) without[static_cast<std::size_t>(i)] = esfWithout(eps, i, -1);
  Conditional c;
  c.info.assign(static_cast<std::size_t>(k) * static_cast<std::size_t>(k), 0.0);
  c.expected.assign(static_cast<std::size_t>(k), 0.0);
  // pi[t * k + i]: probability that item i is right given score t.
  Vec pi((static_cast<std::size_t>(k) + 1) * static_cast<std::size_t>(k), 0.0);
  for (int t = 1; t < k; ++t) {
    const double gt = gamma[static_cast<std::size_t>(t)];
    if (!(gt > 0) || !std::isfinite(gt)) c.finite = false;
    for (int i = 0; i < k; ++i)
      pi[static_cast<std::size_t>(t * k + i)] =
          eps[static_cast<std::size_t>(i)] * without[static_cast<std::size_t>(i)][static_cast<std::size_t>(t - 1)] / gt;
  }
  if (!c.finite) return c;
  for (int i = 0; i < k; ++i) {
    double e = 0, d = 0;
    for (int t = 1; t < k; ++t) {
      const double p = pi[static_cast<std::size_t>(t * k + i)];
      e += n[static_cast<std::size_t>(t)] * p;
      d += n[static_cast<std::size_t>(t)] * p * (1 - p);
    }
    c.expected[static_cast<std::size_t>(i)] = e;
    c.info[static_cast<std::size_t>(i * k + i)] = d;
  }
  // The off-diagonal information, h_ij = sum_t n_t (pi_t(ij) - pi_ti pi_tj),
  // with pi_t(ij) = e_i e_j gamma^(ij)_(t-2) / gamma_t. The difference of the
  // one-out functions, gamma^(i)_t - gamma^(j)_t = (e_j - e_i) gamma^(ij)_(t-1),
  // turns sum_t n_t pi_t(ij) into e_i e_j (S_i - S_j) / (e_j - e_i) with
  // S_i = sum_t n_t gamma^(i)_(t-1) / gamma_t (t = 2 .. k-1), so that the
  // pairs cost O(k^2) and the products O(k^3) in contiguous rows; pairs too
  // close for the difference to be accurate take gamma^(ij) itself.
  Vec sums(static_cast<std::size_t>(k), 0.0);
  for (int i = 0; i < k; ++i)
    for (int t = 2; t < k; ++t)
      sums[static_cast<std::size_t>(i)] += n[static_cast<std::size_t>(t)] *
                                           without[static_cast<std::size_t>(i)][static_cast<std::size_t>(t - 1)] /
                                           gamma[static_cast<std::size_t>(t)];
  // products[i * k + j] = sum_t n_t pi_ti pi_tj, t = 1 .. k-1 (t = 1: both right is impossible).
  Vec products(static_cast<std::size_t>(k) * static_cast<std::size_t>(k), 0.0);
  for (int t = 1; t < k; ++t) {
    const double nt = n[static_cast<std::size_t>(t)];
    if (nt == 0) continue;
    const double* row = &pi[static_cast<std::size_t>(t * k)];
    for (int i = 0; i < k; ++i) {
      const double a = nt * row[i];
      double* out = &products[static_cast<std::size_t>(i) * static_cast<std::size_t>(k)];
      for (int j = i + 1; j < k; ++j) out[j] += a * row[j];
    }
  }
  for (int i = 0; i < k; ++i) {
    const double ei = eps[static_cast<std::size_t>(i)];
    for (int j = i + 1; j < k; ++j) {
      const double ej = eps[static_cast<std::size_t>(j)];
      double both = 0;
      if (std::abs(ej - ei) <= 1e-3 * std::max(ei, ej)) {
        const Vec pair = esfWithout(eps, i, j);
        for (int t = 2; t < k; ++t)
          both += n[static_cast<std::size_t>(t)] * ei * ej * pair[static_cast<std::size_t>(t - 2)] / gamma[static_cast<std::size_t>(t)];
      } else {
        both = ei * ej * (sums[static_cast<std::size_t>(i)] - sums[static_cast<std::size_t>(j)]) / (ej - ei);
      }
      // d E_i / d b_j = -h, so the information (minus the Hessian) holds h.
      const double h = both - products[static_cast<std::size_t>(i) * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)];
      c.info[static_cast<std::size_t>(i * k + j)] = h;
      c.info[static_cast<std::size_t>(j * k + i)] = h;
    }
  }
  for (double v : c.info)
    if (!std::isfinite(v)) c.finite = false;
  return c;
}

double logistic(double x) { return 1 / (1 + std::exp(-x)); }

// Sums over the items of P, P(1-P) (information), P(1-P)(1-2P) and P(1-P)(1-6P(1-P)) at theta.
struct Moments {
  double p = 0, i = 0, j = 0, dj = 0;
};
Moments moments(double theta, const Vec& b) {
  Moments m;
  for (double bi : b) {
    const double p = logistic(theta - bi);
    const double v = p * (1 - p);
    m.p += p;
    m.i += v;
    m.j += v * (1 - 2 * p);
    m.dj += v - 6 * v * v;
  }
  return m;
}

// Root of a decreasing f on [lo, hi] (f(lo) > 0 > f(hi)): Newton steps kept
// inside the bracket, bisection where a step leaves it.
template <typename F>
double decreasingRoot(F f, double lo, double hi, double start) {
  double x = start;
  for (int it = 0; it < 200; ++it) {
    const auto [value, slope] = f(x);
    if (value > 0) lo = x; else hi = x;
    if (value == 0 || hi - lo < 1e-13) break;
    double next = slope < 0 ? x - value / slope : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::abs(next - x) < 1e-13) { x = next; break; }
    x = next;
  }
  return x;
}

// Wilson-Hilferty: a mean square with variance q^2 as an approximately unit-normal t.
double standardised(double ms, double q) {
  if (!(q > 0)) return 0;
  return (std::cbrt(ms) - 1) * (3 / q) + q / 3;
}

}  // namespace

std::vector<double> elementarySymmetric(const std::vector<double>& eps) { return esfWithout(eps, -1, -1); }

RaschFit fitRasch(const ScoreGroups& groups) {
  RaschFit fit;
  const int k = groups.k;
  fit.items.assign(static_cast<std::size_t>(k), RaschItem{});
  // Exclusion: items all right or all wrong among the students kept, then
  // students with none or all of the kept items right, until nothing changes.
  // Every kept student is right on every item excluded as all right, so a
  // kept student's score on the kept items is the raw score minus their count.
  std::vector<bool> keptScore(static_cast<std::size_t>(k) + 1);
  for (int r = 0; r <= k; ++r) keptScore[static_cast<std::size_t>(r)] = groups.students(r) > 0;
  std::vector<int> itemState(static_cast<std::size_t>(k), 0);  // 0 kept, 1 all right, -1 all wrong
  int allRight = 0, keptItems = k;
  for (bool changed = true; changed;) {
    changed = false;
    long students = 0;
    for (int r = 0; r <= k; ++r)
      if (keptScore[static_cast<std::size_t>(r)]) students += groups.students(r);
    for (int j = 0; j < k; ++j) {
      if (itemState[static_cast<std::size_t>(j)] != 0) continue;
      long right = 0;
      for (int r = 0; r <= k; ++r)
        if (keptScore[static_cast<std::size_t>(r)]) right += groups.rightAt(r, j);
      if (right == 0 || right == students) {
        itemState[static_cast<std::size_t>(j)] = right == 0 ? -1 : 1;
        if (right != 0) ++allRight;
        --keptItems;
        changed = true;
      }
    }
    for (int r = 0; r <= k; ++r) {
      const int t = r - allRight;
      if (keptScore[static_cast<std::size_t>(r)] && (t <= 0 || t >= keptItems)) {
        keptScore[static_cast<std::size_t>(r)] = false;
        changed = true;
      }
    }
    if (keptItems < 2) break;
  }
  for (int j = 0; j < k; ++j) fit.items[static_cast<std::size_t>(j)].excluded = itemState[static_cast<std::size_t>(j)] != 0;
  fit.keptItems = keptItems;
  fit.firstRaw = allRight;
  long total = 0;
  for (int r = 0; r <= k; ++r) {
    total += groups.students(r);
    if (keptScore[static_cast<std::size_t>(r)]) fit.keptStudents += groups.students(r);
  }
  fit.excludedStudents = total - fit.keptStudents;
  if (keptItems < 2 || fit.keptStudents == 0) {
    fit.problem = "the Rasch model needs at least two questions that some but not all students got right, and a "
                  "student with neither none nor all of them right";
    return fit;
  }

  // The estimation sample: kept items, students per score t = 0..K.
  const int K = keptItems;
  std::vector<int> itemIndex;
  for (int j = 0; j < k; ++j)
    if (itemState[static_cast<std::size_t>(j)] == 0) itemIndex.push_back(j);
  std::vector<double> nt(static_cast<std::size_t>(K) + 1, 0.0);
  Vec s(static_cast<std::size_t>(K), 0.0);
  for (int r = 0; r <= k; ++r) {
    if (!keptScore[static_cast<std::size_t>(r)]) continue;
    nt[static_cast<std::size_t>(r - allRight)] += static_cast<double>(groups.students(r));
    for (int i = 0; i < K; ++i)
      s[static_cast<std::size_t>(i)] += static_cast<double>(groups.rightAt(r, itemIndex[static_cast<std::size_t>(i)]));
  }
  const double students = static_cast<double>(fit.keptStudents);

  // Start at the centred logits of the proportions wrong.
  Vec b(static_cast<std::size_t>(K));
  for (int i = 0; i < K; ++i) {
    const double p = s[static_cast<std::size_t>(i)] / students;
    b[static_cast<std::size_t>(i)] = std::log((1 - p) / p);
  }
  auto centre = [&](Vec& v) {
    double mean = 0;
    for (double x : v) mean += x;
    mean /= K;
    for (double& x : v) x -= mean;
  };
  centre(b);
  const Vec ones(static_cast<std::size_t>(K), 1.0);
  auto regularised = [&](const Vec& info) {
    Vec a = info;  // + 1 1': the information is singular along the common shift only
    for (double& x : a) x += 1;
    return a;
  };
  bool converged = false;
  Conditional c;
  for (int it = 1; it <= 100; ++it) {
    fit.iterations = it;
    c = conditional(b, nt);
    if (!c.finite) break;
    Vec g(static_cast<std::size_t>(K));
    for (int i = 0; i < K; ++i) g[static_cast<std::size_t>(i)] = c.expected[static_cast<std::size_t>(i)] - s[static_cast<std::size_t>(i)];
    Vec l = regularised(c.info);
    if (!cholesky(l, K)) break;
    Vec step = choleskySolve(l, K, g);
    double largest = 0;
    for (double x : step) largest = std::max(largest, std::abs(x));
    if (!std::isfinite(largest)) break;
    const double scale = largest > 2 ? 2 / largest : 1;  // damped far from the optimum
    for (int i = 0; i < K; ++i) b[static_cast<std::size_t>(i)] += scale * step[static_cast<std::size_t>(i)];
    centre(b);
    double spread = 0;
    for (double x : b) spread = std::max(spread, std::abs(x));
    // Estimates that run away have no finite maximum; they flatten out (and
    // the steps vanish) long before they overflow, so 15 logits from the
    // centre, beyond any real question, counts as running away.
    if (spread > 15) break;
    if (largest < 1e-10) {
      converged = true;
      c = conditional(b, nt);
      break;
    }
  }
  Vec cov;
  if (converged && c.finite) {
    Vec l = regularised(c.info);
    if (cholesky(l, K)) {
      // The covariance of sum-zero difficulties: (I + 1 1')^-1 - 1 1' / K^2.
      cov.assign(static_cast<std::size_t>(K), 0.0);
      for (int i = 0; i < K; ++i) {
        Vec e(static_cast<std::size_t>(K), 0.0);
        e[static_cast<std::size_t>(i)] = 1;
        cov[static_cast<std::size_t>(i)] = choleskySolve(l, K, e)[static_cast<std::size_t>(i)] - 1.0 / (K * K);
      }
    } else {
      converged = false;
    }
  }
  if (!converged) {
    fit.problem = "the Rasch model did not converge for this class (the answers leave a difficulty without a finite "
                  "estimate)";
    for (auto& item : fit.items) item = RaschItem{item.excluded};
    return fit;
  }
  for (int i = 0; i < K; ++i) {
    RaschItem& item = fit.items[static_cast<std::size_t>(itemIndex[static_cast<std::size_t>(i)])];
    item.b = b[static_cast<std::size_t>(i)];
    item.se = std::sqrt(std::max(0.0, cov[static_cast<std::size_t>(i)]));
  }

  // Person measures per score t on the kept items; the table is by raw score.
  const double lo = *std::min_element(b.begin(), b.end()) - 40, hi = *std::max_element(b.begin(), b.end()) + 40;
  Vec thetaMl(static_cast<std::size_t>(K) + 1, 0.0);
  fit.scores.resize(static_cast<std::size_t>(k) + 1);
  for (int r = 0; r <= k; ++r) {
    RaschScore& score = fit.scores[static_cast<std::size_t>(r)];
    score.raw = r;
    score.n = groups.students(r);
  }
  for (int t = 0; t <= K; ++t) {
    const double start = std::log((t + 0.5) / (K - t + 0.5));
    RaschScore& score = fit.scores[static_cast<std::size_t>(t + allRight)];
    if (t > 0 && t < K) {
      const double theta = decreasingRoot(
          [&](double x) {
            const Moments m = moments(x, b);
            return std::pair<double, double>(t - m.p, -m.i);
          },
          lo, hi, start);
      thetaMl[static_cast<std::size_t>(t)] = theta;
      score.theta = theta;
      score.se = 1 / std::sqrt(moments(theta, b).i);
    }
    // Warm: the root of t - sum P + J / (2 I).
    const double wle = decreasingRoot(
        [&](double x) {
          const Moments m = moments(x, b);
          const double value = t - m.p + m.j / (2 * m.i);
          const double slope = -m.i + (m.dj * m.i - m.j * m.j) / (2 * m.i * m.i);
          return std::pair<double, double>(value, slope);
        },
        lo, hi, start);
    score.thetaWle = wle;
    score.seWle = 1 / std::sqrt(moments(wle, b).i);
  }

  // Item fit over the kept students, each at the ML measure of their score.
  for (int i = 0; i < K; ++i) {
    const int j = itemIndex[static_cast<std::size_t>(i)];
    double outfitSum = 0, infitSum = 0, varianceSum = 0, outfitQ = 0, infitQ = 0, count = 0;
    for (int r = 0; r <= k; ++r) {
      if (!keptScore[static_cast<std::size_t>(r)]) continue;
      const double n = static_cast<double>(groups.students(r));
      const double right = static_cast<double>(groups.rightAt(r, j));
      const double p = logistic(thetaMl[static_cast<std::size_t>(r - allRight)] - b[static_cast<std::size_t>(i)]);
      const double v = p * (1 - p);
      const double kurtosis = v * (p * p * p + (1 - p) * (1 - p) * (1 - p));  // E(x - P)^4
      const double squares = right * (1 - p) * (1 - p) + (n - right) * p * p;
      outfitSum += squares / v;
      infitSum += squares;
      varianceSum += n * v;
      outfitQ += n * kurtosis / (v * v);
      infitQ += n * (kurtosis - v * v);
      count += n;
    }
    RaschItem& item = fit.items[static_cast<std::size_t>(j)];
    item.outfit = outfitSum / count;
    item.infit = infitSum / varianceSum;
    const double qOut = std::sqrt(std::max(0.0, outfitQ / (count * count) - 1 / count));
    const double qIn = std::sqrt(std::max(0.0, infitQ / (varianceSum * varianceSum)));
    item.outfitT = standardised(item.outfit, qOut);
    item.infitT = standardised(item.infit, qIn);
  }
  return fit;
}

}  // namespace veltrane
