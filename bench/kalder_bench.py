#!/usr/bin/env python3
"""Benchmark of kalder's lookups: spell against hunspell, lookup against grep.

- `kalder spell` and `hunspell -l` (en_US) on the same 12 MB English text,
  made reproducibly from the word lists in examples/words/: words drawn
  with a Zipf-like weight, sentences with capitals and punctuation, about
  one word in fifty misspelt by a swap of two letters.
- `kalder lookup -` of every word of the largest dictionary of bench/run.py
  (made by its own functions) against `grep -Fxf` of the same words on the
  plain word list.

It installs nothing. Beyond what bench/run.py needs, it needs the Debian
packages hunspell and hunspell-en-us.

Usage:

    python3 bench/kalder_bench.py            # about two minutes
    python3 bench/kalder_bench.py --quick    # fewer timings

Results go to bench/results/kalder.md and kalder.json. Scratch files go to
--work (default /tmp/dorvant-bench, shared with bench/run.py).
"""

import argparse
import itertools
import json
import os
import random
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run as bench  # noqa: E402  (the benchmark's dictionaries and timing)

TEXT_BYTES = 12 * 1000 * 1000
TEXT_SEED = 2024
HUNSPELL_DICTIONARY = "/usr/share/hunspell/en_US.dic"
WORDS_DIR = bench.REPO / "examples" / "words"


def check_needs():
    missing = []
    if shutil.which("hunspell") is None:
        missing.append("hunspell")
    if not os.path.exists(HUNSPELL_DICTIONARY):
        missing.append("hunspell-en-us")
    if shutil.which("hyperfine") is None:
        missing.append("hyperfine")
    for package, path in bench.WORD_LISTS.items():
        if not os.path.exists(path):
            missing.append(package)
    if missing:
        bench.log("kalder_bench: missing Debian packages: " + " ".join(missing))
        bench.log("kalder_bench: install them with: apt-get install " +
                  " ".join(missing))
        sys.exit(2)


def misspelt(word, rng):
    """The word with two neighbouring letters swapped, when it has them."""
    if len(word) < 4:
        return word
    i = rng.randrange(1, len(word) - 2)
    return word[:i] + word[i + 1] + word[i] + word[i + 2:]


def make_text(path, size_goal=TEXT_BYTES):
    """About size_goal bytes of sentences, from the word lists kept in the
    repository, so the same bytes on every machine: four words in five from
    the common words, the rest from the whole wamerican list (names,
    possessives, accented words), each list drawn with a Zipf-like weight
    over a shuffled order; about one word in fifty misspelt."""
    rng = random.Random(TEXT_SEED)
    vocabularies = []
    for name in ("common-english.txt", "american-english.txt"):
        with open(WORDS_DIR / name, encoding="utf-8") as f:
            words = [line.strip() for line in f if line.strip()]
        rng.shuffle(words)
        weights = list(itertools.accumulate(
            1.0 / (rank + 10) for rank in range(len(words))))
        vocabularies.append((words, weights))
    parts = []
    paragraph = []
    size = 0
    while size < size_goal:
        words = []
        for _ in range(rng.randint(5, 25)):
            vocabulary, weights = vocabularies[rng.random() < 0.2]
            word = rng.choices(vocabulary, cum_weights=weights)[0]
            words.append(misspelt(word, rng) if rng.random() < 0.02 else word)
        for i in range(1, len(words) - 1):
            if rng.random() < 0.08:
                words[i] += ","
        sentence = " ".join(words)
        paragraph.append(sentence[0].upper() + sentence[1:] + ".")
        if rng.random() < 0.15:
            # Lines of at most 72 characters, as text files have them.
            text = textwrap.fill(" ".join(paragraph), 72) + "\n\n"
            parts.append(text)
            size += len(text.encode("utf-8"))
            paragraph = []
    Path(path).write_text("".join(parts), encoding="utf-8")


def distinct_lines(path):
    with open(path, "rb") as f:
        return len(set(f))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--work", type=Path,
                        default=Path("/tmp/dorvant-bench"))
    parser.add_argument("--build-dir", type=Path,
                        default=bench.REPO / "build-bench")
    parser.add_argument("--no-build", action="store_true",
                        help="use the programs already built")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--warmup", type=int, default=2)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--results", type=Path,
                        default=bench.REPO / "bench" / "results")
    args = parser.parse_args()
    if args.quick:
        args.runs, args.warmup = 6, 1
    check_needs()
    args.work.mkdir(parents=True, exist_ok=True)
    if not args.no_build:
        bench.build(args.build_dir, "Release")
    kalder = args.build_dir / "kalder"

    largest = bench.make_dictionaries(args, kalder, args.work)[-1]
    d = bench.scratch(args.work, "kalder")
    shutil.copy(largest.dic, d / "KALDER.DIC")
    bench.write_lines(d / "words.txt", largest.words)
    bench.log("kalder_bench: making the text")
    make_text(d / "text.txt")
    text_bytes = (d / "text.txt").stat().st_size

    k = bench.q(kalder)
    c = f"cd {bench.q(d)} && "
    spell = [
        ("kalder spell", c + f"{k} spell text.txt > kalder-spell.txt; "
                             "test $? -le 1", c + "true"),
        ("hunspell -l", c + "LC_ALL=C.UTF-8 hunspell -i utf-8 -d en_US -l "
                            "< text.txt > hunspell-spell.txt", c + "true"),
    ]
    lookup = [
        ("kalder lookup", c + f"{k} lookup - < words.txt > found.txt",
         c + "true"),
        ("grep -Fxf", c + "LC_ALL=C grep -F -x -f words.txt words.txt "
                          "> grepped.txt", c + "true"),
    ]
    bench.log("kalder_bench: timing spell")
    spell_times = bench.hyperfine(spell, args.work / "kalder-spell.json",
                                  args.runs, args.warmup)
    bench.log("kalder_bench: timing lookup")
    lookup_times = bench.hyperfine(lookup, args.work / "kalder-lookup.json",
                                   args.runs, args.warmup)

    found = (d / "found.txt").read_text().splitlines()
    if len(found) != len(largest.words) or any(
            not line.endswith("\tfound") for line in found):
        sys.exit("kalder_bench: kalder lookup missed words of the dictionary")
    results = {
        "machine": bench.machine_facts(args),
        "text": {"bytes": text_bytes, "seed": TEXT_SEED,
                 "kalder_reported": distinct_lines(d / "kalder-spell.txt"),
                 "hunspell_reported": distinct_lines(d / "hunspell-spell.txt")},
        "dictionary": {"words": len(largest.words),
                       "bytes": largest.header.size,
                       "blocks": largest.header.blocks},
        "spell": spell_times,
        "lookup": lookup_times,
    }
    args.results.mkdir(parents=True, exist_ok=True)
    (args.results / "kalder.json").write_text(json.dumps(results, indent=2))
    (args.results / "kalder.md").write_text(report(results))
    print(report(results))


def report(r):
    s, lk = r["spell"], r["lookup"]
    mb = r["text"]["bytes"] / 1e6
    words = r["dictionary"]["words"]
    ks, hs = s["kalder spell"]["median"], s["hunspell -l"]["median"]
    kl, gl = lk["kalder lookup"]["median"], lk["grep -Fxf"]["median"]
    lines = [
        f"Text: {r['text']['bytes']:,} bytes (seed {r['text']['seed']}); "
        f"dictionary: {words:,} words, {r['dictionary']['bytes']:,} bytes, "
        f"{r['dictionary']['blocks']} blocks. Medians of "
        f"{s['kalder spell']['runs']} timings.",
        "",
        "| command | median ms | throughput | against the other |",
        "|---|---:|---:|---:|",
        f"| `kalder spell` | {ks * 1000:.1f} | {mb / ks:.1f} MB/s | "
        f"{ks / hs:.3f} |",
        f"| `hunspell -l` | {hs * 1000:.1f} | {mb / hs:.1f} MB/s | |",
        f"| `kalder lookup -` | {kl * 1000:.1f} | {words / kl:,.0f} words/s | "
        f"{kl / gl:.3f} |",
        f"| `grep -Fxf` | {gl * 1000:.1f} | {words / gl:,.0f} words/s | |",
        "",
        f"Distinct words reported: kalder {r['text']['kalder_reported']:,}, "
        f"hunspell {r['text']['hunspell_reported']:,} (different "
        "dictionaries: hunspell's en_US lacks many of wamerican's names and "
        "rare words, and knows inflections by its affix rules).",
        "",
    ]
    return "\n".join(lines)


if __name__ == "__main__":
    main()
