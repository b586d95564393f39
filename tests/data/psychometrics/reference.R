# Reference figures for the psychometrics tests, computed with R's eRm and
# stats packages. Run from this folder:  Rscript reference.R
# Writes the response matrices (one student a line, 0/1 per item, then a
# space and the group letter for the class) and the figures as CSV; the test
# suite reads only these files.
suppressMessages(library(eRm))

write_matrix <- function(x, file, group = NULL) {
  lines <- apply(x, 1, paste, collapse = "")
  if (!is.null(group)) lines <- paste(lines, group)
  writeLines(lines, file)
}

rasch_figures <- function(x, stem) {
  # Extreme items and students cannot be estimated; drop them until none is left.
  repeat {
    s <- colSums(x); keep_i <- s > 0 & s < nrow(x)
    r <- rowSums(x[, keep_i, drop = FALSE]); keep_p <- r > 0 & r < sum(keep_i)
    if (all(keep_i) && all(keep_p)) break
    x <- x[keep_p, keep_i, drop = FALSE]
  }
  m <- RM(x, se = TRUE, sum0 = TRUE)
  pp <- person.parameter(m)
  f <- itemfit(pp)
  items <- data.frame(item = colnames(x), b = -m$betapar, se = m$se.beta,
                      infit = f$i.infitMSQ, infit_t = f$i.infitZ,
                      outfit = f$i.outfitMSQ, outfit_t = f$i.outfitZ)
  write.csv(items, paste0(stem, "-items.csv"), row.names = FALSE)
  # One line per raw score 1..k-1: ML measure and its standard error.
  raw <- rowSums(x)
  first <- !duplicated(raw)
  scores <- data.frame(raw = raw[first], theta = pp$thetapar$NAgroup1[first],
                       se = pp$se.theta$NAgroup1[first])
  scores <- scores[order(scores$raw), ]
  # Warm's weighted-likelihood measure for 0..k, solved here with uniroot on
  # r - sum P + J / (2 I), an estimator eRm does not offer.
  b <- -m$betapar
  wle <- t(sapply(0:length(b), function(r) {
    f <- function(th) { p <- plogis(th - b); v <- p * (1 - p)
                        r - sum(p) + sum(v * (1 - 2 * p)) / (2 * sum(v)) }
    th <- uniroot(f, c(-15, 15), tol = 1e-12)$root
    p <- plogis(th - b)
    c(raw = r, theta_wle = th, se_wle = 1 / sqrt(sum(p * (1 - p))))
  }))
  write.csv(scores, paste0(stem, "-persons.csv"), row.names = FALSE)
  write.csv(wle, paste0(stem, "-wle.csv"), row.names = FALSE)
}

data(raschdat1)
write_matrix(raschdat1, "raschdat1.txt")
rasch_figures(as.matrix(raschdat1), "raschdat1")

# A class of our own: 1500 students x 40 questions drawn from a Rasch model
# with a group that finds questions 5 and 17 harder, plus one question
# everyone gets right.
set.seed(20261213)
n <- 1500; k <- 40
group <- ifelse(runif(n) < 0.45, "F", "R")
theta <- rnorm(n, 0.3, 1.2)
b <- seq(-2.2, 2.2, length.out = k)
shift <- matrix(0, n, k)
shift[group == "F", 5] <- 0.9
shift[group == "F", 17] <- 0.5
x <- matrix(as.integer(runif(n * k) < plogis(outer(theta, b, "-") - shift)), n, k)
x[, 33] <- 1L
colnames(x) <- paste0("Q", 1:k)
write_matrix(x, "class.txt", group)
rasch_figures(x, "class")

# Mantel-Haenszel per question: strata are the total scores (question
# included); strata with fewer than two students are left out.
total <- rowSums(x)
dif <- do.call(rbind, lapply(1:k, function(j) {
  keep <- total %in% as.integer(names(which(table(total) >= 2)))
  tab <- table(factor(group[keep], levels = c("R", "F")),
               factor(x[keep, j], levels = c(1, 0)), total[keep])
  one <- function(correct) {
    h <- suppressWarnings(mantelhaen.test(tab, correct = correct))
    c(statistic = unname(h$statistic), p = h$p.value, estimate = unname(h$estimate),
      log_se = unname((log(h$conf.int[2]) - log(h$estimate)) / qnorm(0.975)))
  }
  a <- one(TRUE); b <- one(FALSE)
  data.frame(item = j, estimate = a["estimate"], chi2 = a["statistic"], p = a["p"],
             chi2_uncorrected = b["statistic"], p_uncorrected = b["p"], log_se = a["log_se"])
}))
write.csv(dif, "class-dif.csv", row.names = FALSE)
