#!/usr/bin/env python3
"""Writes a large answer file for timing `veltrane stats`: a key line and
STUDENTS student lines of ITEMS questions (options A-E, about 3 % blanks),
with a fixed seed. Usage: make_class.py [--students N] [--items K] OUT.ANS"""
import argparse
import math
import random

parser = argparse.ArgumentParser()
parser.add_argument("--students", type=int, default=100000)
parser.add_argument("--items", type=int, default=100)
parser.add_argument("out")
args = parser.parse_args()
rng = random.Random(2026)
key = "".join(rng.choice("ABCDE") for _ in range(args.items))
difficulty = [rng.uniform(-1.5, 1.5) for _ in range(args.items)]
with open(args.out, "w", newline="") as f:
    f.write("999000111 " + key + "\r\n")
    for i in range(args.students):
        ability = rng.gauss(0, 1)
        marks = []
        for j in range(args.items):
            u = rng.random()
            right = 1 / (1 + math.exp(difficulty[j] - ability))
            marks.append(" " if u < 0.03 else key[j] if u < 0.03 + 0.97 * right else rng.choice("ABCDE"))
        f.write("%09d " % (100000000 + i) + "".join(marks) + "\r\n")
