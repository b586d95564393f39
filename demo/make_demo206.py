#!/usr/bin/env python3
"""Builds the files of practice test 206, versions A and B.

    python3 demo/make_demo206.py [--out DIR] [--summary]

Writes 206A.ANS, 206B.ANS (answer files), 206A.IAI, 206B.IAI (item-analysis
index files) and 206A.TXT, 206B.TXT (scanner files of the same students) into
DIR, by default the folder of this script. The output depends only on SEED:
running the script twice gives the same bytes. Every line ends with CR LF.

The test is drawn from a bank of 40 source questions. Each version prints the
questions in its own order and each question's options in their own order;
the index files record, per printed question, the source question number and
the source option shown at each answer position (codes "1".."5"). Because
every question's options include source option 1, the lowest code of a
question is always "1", which the version merge treats as an ordinary code.

Students answer in terms of source questions and source options; a student's
sheet in either version is that answer rendered in the version's order, so a
version-B sheet merged onto version A reads exactly like a version-A sheet.
"""

import argparse
import math
import os
import random

SEED = 206
QUESTION_COUNT = 40
STUDENTS = {"A": 28, "B": 26}
LETTERS = "ABCDE"
CRLF = "\r\n"

KEY_CODE = "999000111"     # knowledge-only scoring
WEIGHT_CODE = "999000222"


class Question:
    def __init__(self, number, kind, options, right, a, b, guess, lure):
        self.number = number    # source question number, 1-based
        self.kind = kind        # "mastery", "discriminating", "weak", "hard"
        self.options = options  # number of source options (4 or 5)
        self.right = right      # right source option, 1-based
        self.a = a              # slope of the response curve
        self.b = b              # difficulty on the ability scale
        self.guess = guess      # chance of a right answer at very low ability
        self.lure = lure        # relative pull of each wrong source option


def make_bank(rng):
    kinds = (["mastery"] * 8 + ["discriminating"] * 26 + ["weak"] * 4 + ["hard"] * 2)
    rng.shuffle(kinds)
    four_option = set(rng.sample(range(1, QUESTION_COUNT + 1), 5))
    bank = []
    for number, kind in enumerate(kinds, start=1):
        options = 4 if number in four_option else 5
        right = rng.randint(1, options)
        if kind == "mastery":
            a, b, guess = 2.0, rng.uniform(-3.0, -2.2), 0.3
        elif kind == "discriminating":
            a, b, guess = rng.uniform(1.3, 2.6), rng.uniform(-1.3, 1.4), 0.12
        elif kind == "weak":
            a, b, guess = rng.uniform(0.0, 0.3), rng.uniform(-0.8, 0.6), 0.2
        else:
            a, b, guess = 1.2, 2.2, 0.15
        lure = {o: rng.choice([1, 1, 2, 4]) for o in range(1, options + 1) if o != right}
        bank.append(Question(number, kind, options, right, a, b, guess, lure))
    return bank


def p_right(q, ability):
    return q.guess + (1 - q.guess) / (1 + math.exp(-q.a * (ability - q.b)))


def answer(rng, q, ability):
    """The source option a student marks, or 0 for an omitted answer."""
    if rng.random() < p_right(q, ability):
        return q.right
    omit = 0.02 if q.kind == "mastery" else (0.12 if q.kind == "hard" else 0.03)
    if rng.random() < omit:
        return 0
    wrong = sorted(q.lure)
    return rng.choices(wrong, weights=[q.lure[o] for o in wrong])[0]


def make_version(rng, bank):
    """Printed order: a list of (source question, option order)."""
    order = list(bank)
    rng.shuffle(order)
    printed = []
    for q in order:
        shown = list(range(1, q.options + 1))
        rng.shuffle(shown)
        printed.append((q, shown))
    return printed


def render(printed, choices):
    """Letters of one sheet in printed order; blank for an omitted answer."""
    marks = []
    for q, shown in printed:
        chosen = choices[q.number]
        marks.append(" " if chosen == 0 else LETTERS[shown.index(chosen)])
    return "".join(marks)


def key_letters(printed):
    return "".join(LETTERS[shown.index(q.right)] for q, shown in printed)


def make_students(rng, bank, count, used_ids):
    students = []
    while len(students) < count:
        sid = str(rng.randint(100000000, 899999999))
        if sid in used_ids:
            continue
        used_ids.add(sid)
        ability = rng.gauss(0.3, 1.0)
        choices = {q.number: answer(rng, q, ability) for q in bank}
        students.append((sid, choices))
    return students


def answer_file(printed, students):
    lines = [KEY_CODE + " " + key_letters(printed), WEIGHT_CODE + " " + "A" * len(printed)]
    lines += [sid + " " + render(printed, choices) for sid, choices in students]
    return lines


def index_file(version, printed):
    lines = [
        "ITEM ANALYSIS INDEX",
        "Test 206: practice test in two versions",
        "Version " + version + " of 2",
        "Questions: %d" % len(printed),
        "Made by demo/make_demo206.py (seed %d)" % SEED,
        "Item lines: position, source question, source option at A..E",
        "Option codes: 1-5 number the options in the source question",
        "Key lines: position, right answer",
        "POS SRC  OPTIONS",
    ]
    for position, (q, shown) in enumerate(printed, start=1):
        lines.append("%3d %3d  %s" % (position, q.number, "".join(str(o) for o in shown)))
    lines += ["", "ANSWER KEY, VERSION " + version, "POS KEY"]
    for position, letter in enumerate(key_letters(printed), start=1):
        lines.append("%3d %s" % (position, letter))
    return lines


def scanner_file(printed, students):
    key = ",".join(key_letters(printed))
    lines = ["KEY," + KEY_CODE + "," + key]
    for sid, choices in students:
        marks = render(printed, choices)
        lines.append("STUDENT," + sid + "," + ",".join(m.strip() for m in marks))
    return lines


def point_biserial(item, totals):
    n = len(totals)
    mean = sum(totals) / n
    sd = math.sqrt(sum((t - mean) ** 2 for t in totals) / n)
    right = [t for t, x in zip(totals, item) if x]
    p = len(right) / n
    if sd == 0 or p in (0, 1):
        return 0.0
    return (sum(right) / len(right) - mean) / sd * math.sqrt(p / (1 - p))


def summary(bank, students):
    """Per source question: share right and point-biserial r over all students."""
    scored = [[choices[q.number] == q.right for q in bank] for _, choices in students]
    totals = [sum(row) for row in scored]
    rows = []
    for k, q in enumerate(bank):
        item = [row[k] for row in scored]
        rows.append((q, sum(item) / len(item), point_biserial(item, totals)))
    return rows


def check(bank, versions, students):
    """The properties the demonstration relies on; a changed SEED must keep them."""
    for version, group in students.items():
        for q, p, _ in summary(bank, group):
            if q.kind == "mastery":
                assert p >= 0.9, "mastery question %d: %.2f right in %s" % (q.number, p, version)
    everyone = students["A"] + students["B"]
    omitted = sum(1 for _, c in everyone for v in c.values() if v == 0)
    assert 5 <= omitted <= 40, "omitted answers: %d" % omitted
    strong = sum(1 for _, _, r in summary(bank, everyone) if r >= 0.3)
    assert strong >= 18, "discriminating questions: %d" % strong
    assert [q.number for q, _ in versions["A"]] != [q.number for q, _ in versions["B"]]


def write(path, lines):
    with open(path, "w", newline="") as out:
        out.write("".join(line + CRLF for line in lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--summary", action="store_true", help="print the item statistics")
    args = parser.parse_args()

    rng = random.Random(SEED)
    bank = make_bank(rng)
    versions = {v: make_version(rng, bank) for v in "AB"}
    used_ids = set()
    students = {v: make_students(rng, bank, STUDENTS[v], used_ids) for v in "AB"}
    check(bank, versions, students)

    for v in "AB":
        write(os.path.join(args.out, "206%s.ANS" % v), answer_file(versions[v], students[v]))
        write(os.path.join(args.out, "206%s.IAI" % v), index_file(v, versions[v]))
        write(os.path.join(args.out, "206%s.TXT" % v), scanner_file(versions[v], students[v]))

    if args.summary:
        everyone = students["A"] + students["B"]
        print("omitted answers:", sum(1 for _, c in everyone for v in c.values() if v == 0))
        print("src kind            options  right  p     r")
        for q, p, r in summary(bank, students["A"] + students["B"]):
            print("%3d %-15s %7d %6d  %.2f  %5.2f" % (q.number, q.kind, q.options, q.right, p, r))


if __name__ == "__main__":
    main()
