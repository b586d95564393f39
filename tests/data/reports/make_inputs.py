#!/usr/bin/env python3
"""Writes the answer files of the report corpus that are not taken from demo/
or the other fixture folders. Deterministic; run from this folder."""
import random

CRLF = "\r\n"


def write(name, lines):
    with open("inputs/" + name, "w", newline="") as f:
        f.write("".join(line + CRLF for line in lines))


def klass(students, items, seed, wrong_rate, head="999000111", weight=None, blanks=()):
    rng = random.Random(seed)
    key = "".join("ABCDE"[(q * 3 + seed) % 5] for q in range(items))
    lines = [head + " " + key]
    if weight:
        lines.append(weight)
    for s in range(1, students + 1):
        if s in blanks:
            marks = " " * items
        else:
            ability = rng.random()
            marks = "".join(
                k if rng.random() > wrong_rate * (1.2 - ability) else rng.choice("ABCDE ")
                for k in key)
        lines.append("%-9d %s" % (100000 + s * 37, marks))
    return lines


# Versions A and B of the demo test scored knowledge and judgment.
for v in "AB":
    with open("../../../demo/206%s.ANS" % v, newline="") as f:
        text = f.read().replace("999000111", "999001111", 1)
    with open("inputs/206%sJ.ANS" % v, "w", newline="") as f:
        f.write(text)

# 25 questions, question 3 left unscored by the weight line.
write("WEIGHT25.ANS", klass(40, 25, 3, 0.6, weight="999000222 AAGAAAAAAAAAAAAAAAAAAAAAA"))
# Answers close to random: a negative full-test reliability.
rng = random.Random(11)
key = "".join(rng.choice("ABCD") for _ in range(25))
write("NOISE.ANS", ["999000111 " + key] +
      ["%-9d %s" % (200000 + s, "".join(rng.choice("ABCD") for _ in key)) for s in range(1, 41)])
# Knowledge and judgment with two students who left every answer blank.
write("BLANKKJ.ANS", klass(12, 10, 5, 0.5, head="999001111", blanks=(4, 9)))
# Knowledge only, one student with every answer blank.
write("BLANKKO.ANS", klass(12, 10, 6, 0.5, blanks=(7,)))
# A class of 60 on 55 questions (every Reliability stage has items), an
# easy block for the mastery drops.
write("CLASS55.ANS", klass(60, 55, 8, 0.7))
# The limits: 200 students, 200 questions.
write("S200.ANS", klass(200, 30, 13, 0.8))
write("Q200.ANS", klass(12, 200, 17, 0.6))

# Version B's index file cut inside its key block (60 lines).
with open("../../../demo/206B.IAI", newline="") as f:
    lines = f.read().split(CRLF)
write("206B_truncated.IAI", lines[:60])

# Scores held close together while every item splits the class: a negative
# full-test reliability (about -0.5, and far below it with a narrower spread).
def negative(name, seed, spread):
    rng = random.Random(seed)
    key = "".join(rng.choice("ABCD") for _ in range(24))
    lines = ["999000111 " + key]
    for s in range(1, 41):
        right = set(rng.sample(range(24), 12 + rng.randint(-spread, spread)))
        marks = "".join(k if q in right else "ABCD"[("ABCD".index(k) + 1) % 4] for q, k in enumerate(key))
        lines.append("%-9d %s" % (300000 + s, marks))
    write(name, lines)


negative("NEGKR.ANS", 21, 3)
negative("NEGKR2.ANS", 22, 1)
