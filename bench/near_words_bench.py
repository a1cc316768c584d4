#!/usr/bin/env python3
"""Near-word quality and speed of `kalder -a` against `aspell -a` and
`hunspell -a`, on the same misspellings.

Each checker gets every misspelling as a line "^word" in one process;
top-1 counts the misspellings whose meant word is its first near word,
top-5 those where it is among the first five (letter case aside); words
per second are misspellings answered over the wall time of the process,
its start included.

The misspellings:
  generated  made by bench/misspellings.py from the bundled common words
             (examples/words/common-english.txt) by rules of typing and
             spelling mistakes, with a seed of its own for each run
             (--seed); none is a word of the dictionary.
  codespell  real misspellings from the list that Debian's codespell
             package installs (GPL-2.0 there; read where it is installed,
             never copied into this repository): those whose meant word is
             a word of the bundled list.

It installs nothing. It needs these Debian packages:

    aspell aspell-en hunspell hunspell-en-us    (codespell: optional)

and a built kalder (default build/kalder). kalder's dictionary is built
from examples/words/american-english.txt, the list that aspell-en and
hunspell-en-us are made from too.

Usage:  python3 bench/near_words_bench.py [--kalder PATH] [--count N]
            [--seed N] [--no-hunspell] [--out FILE.md]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import misspellings  # noqa: E402

WORDS = os.path.join(ROOT, "examples", "words", "american-english.txt")
COMMON = os.path.join(ROOT, "examples", "words", "common-english.txt")
CODESPELL = "/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt"


def read_words(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def codespell_pairs(known, count, seed):
    if not os.path.exists(CODESPELL):
        return []
    pairs = []
    with open(CODESPELL, encoding="utf-8") as f:
        for line in f:
            wrong, _, meant = line.strip().partition("->")
            if "," in meant:
                continue  # more than one meant word: no single answer
            meant = meant.strip()
            if (wrong.isalpha() and wrong.isascii() and wrong.islower()
                    and meant in known and wrong not in known):
                pairs.append((wrong, meant))
    random.Random(seed).shuffle(pairs)
    return pairs[:count]


def answers(command, words):
    """The near words of each word, in order, and the seconds it took."""
    text = "".join("^" + w + "\n" for w in words)
    start = time.perf_counter()
    run = subprocess.run(command, input=text, capture_output=True, text=True,
                         check=True)
    seconds = time.perf_counter() - start
    near = []
    current = None
    for line in run.stdout.splitlines()[1:]:  # the banner first
        if line.startswith("&") or line.startswith("?"):
            current = line.split(": ", 1)[1].split(", ")
        elif line.startswith("#"):
            current = []
        elif line.startswith("*") or line.startswith("+") or line.startswith("-"):
            current = []  # taken for a word: nothing offered
        elif line == "":
            near.append(current if current is not None else [])
            current = None
    if len(near) != len(words):
        raise RuntimeError(f"{command[0]}: {len(near)} answers to {len(words)} lines")
    return near, seconds


def score(pairs, near):
    top1 = top5 = 0
    for (_, meant), offered in zip(pairs, near):
        lowered = [w.lower() for w in offered]
        top1 += lowered[:1] == [meant.lower()]
        top5 += meant.lower() in lowered[:5]
    return top1 / len(pairs), top5 / len(pairs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kalder", default=os.path.join(ROOT, "build", "kalder"))
    parser.add_argument("--count", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--no-hunspell", action="store_true",
                        help="leave out hunspell, which is slow")
    parser.add_argument("--out", help="also write the table to this file")
    args = parser.parse_args()

    for program in ("aspell", "hunspell"):
        if shutil.which(program) is None:
            sys.exit(f"{program} is missing: apt-get install aspell aspell-en "
                     "hunspell hunspell-en-us")
    work = tempfile.mkdtemp(prefix="kalder-near-")
    dictionary = os.path.join(work, "KALDER.DIC")
    subprocess.run([args.kalder, "build", "-q", "-o", dictionary, WORDS],
                   check=True, capture_output=True)
    known = set(read_words(WORDS))
    sets = [("generated (seed %d)" % args.seed,
             misspellings.make(read_words(COMMON), known, args.count, args.seed))]
    real = codespell_pairs(known, args.count, args.seed)
    if real:
        sets.append(("codespell (real)", real))

    checkers = [
        ("kalder -a", [args.kalder, "-a", "-d", dictionary]),
        ("aspell -a", ["aspell", "-a", "--lang=en_US"]),
    ]
    if not args.no_hunspell:
        checkers.append(("hunspell -a", ["hunspell", "-a", "-d", "en_US"]))

    lines = ["| misspellings | checker | top-1 | top-5 | words/s |",
             "|---|---|---|---|---|"]
    for name, pairs in sets:
        words = [w for w, _ in pairs]
        for checker, command in checkers:
            near, seconds = answers(command, words)
            top1, top5 = score(pairs, near)
            lines.append(f"| {name}, {len(pairs)} | {checker} | {top1:.3f} | "
                         f"{top5:.3f} | {len(words) / seconds:.0f} |")
            print(lines[-1], flush=True)
    shutil.rmtree(work)
    table = "\n".join(lines) + "\n"
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(table)
    print()
    print(table, end="")


if __name__ == "__main__":
    main()
