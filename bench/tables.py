#!/usr/bin/env python3
"""The run against its yardstick, and kalder against its neighbours.

Two tables, from one command:

- The scaling table: a dorvant run on a 20,000-word, a 100,000-word and
  the largest dictionary of bench/run.py, with 1 record, 500 records in
  one block and 500 records spread over the dictionary, each against the
  same-I/O floor (bench/same_io_floor.cpp: the run's system calls on its
  three files, nothing else, linked statically as dorvant is).
- The peer table: `kalder lookup WORD` against `look WORD`, `kalder lookup
  -` against `grep -Fxf`, `kalder spell` against `aspell list` and
  `hunspell -l`, on the largest dictionary's words and one text.

Every comparison is paired: in each round the two commands run back to
back, in an order that alternates from round to round, each from freshly
copied files and after a sync, so that both meet the same state of the
machine; the figure is the median of the per-round ratios, with a 95 %
confidence interval of that median (order statistics, no assumption about
the spread). The 1-minute load average is read before and after every
round and stated beside each figure.

It installs nothing. It needs the Debian packages

    cmake g++ wamerican wamerican-large wamerican-huge wamerican-insane
    bsdextrautils (look) aspell aspell-en hunspell hunspell-en-us

Usage (from anywhere):

    python3 bench/tables.py              # about 10 minutes
    python3 bench/tables.py --quick      # fewer rounds
    python3 bench/tables.py --reuse-inputs   # keep the dictionaries made
                                             #   by an earlier call
    python3 bench/tables.py --same OTHER/dorvant
                                 # only check that another build gives the
                                 #   same transcripts, exit codes and files
                                 #   on every list

Results go to bench/results/tables.md (also printed) and tables.json.
"""

import argparse
import json
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run as bench  # noqa: E402  (the word lists, dictionaries and lists)
import kalder_bench  # noqa: E402  (the text for the spelling checks)

REPO = bench.REPO
FLOOR_SOURCE = REPO / "bench" / "same_io_floor.cpp"
PACKAGES = {
    "cmake": "cmake", "g++": "g++", "look": "bsdextrautils",
    "aspell": "aspell", "hunspell": "hunspell",
}
FILES = dict(bench.WORD_LISTS, **{
    "aspell-en": "/usr/lib/aspell/en.multi",
    "hunspell-en-us": kalder_bench.HUNSPELL_DICTIONARY,
})
SHAPES = [("1", "1 record"), ("500-one-block", "500 in one block"),
          ("500", "500 spread")]
TEXT_BYTES = kalder_bench.TEXT_BYTES  # as bench/kalder_bench.py times it


def check_needs():
    missing = sorted({p for tool, p in PACKAGES.items()
                      if shutil.which(tool) is None} |
                     {p for p, path in FILES.items()
                      if not os.path.exists(path)})
    if missing:
        bench.log("tables: missing Debian packages: " + " ".join(missing))
        bench.log("tables: install them with: apt-get install " +
                  " ".join(missing))
        sys.exit(2)


# ---------------------------------------------------------------- timing

def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class Command:
    """A program run in a directory, with standard input from a file of that
    directory (or nothing) and standard output discarded; prepare puts its
    files back before each timing."""

    def __init__(self, argv, cwd, stdin=None, prepare=None, ok=(0,),
                 env=None):
        self.argv = [str(a) for a in argv]
        self.env = dict(os.environ, **(env or {}))
        self.cwd = Path(cwd)
        self.stdin = stdin
        self.prepare = prepare or (lambda: None)
        self.ok = ok

    def time(self):
        """Seconds from the start to the end of one run, after a sync."""
        self.prepare()
        os.sync()
        actions = [(os.POSIX_SPAWN_OPEN, 0,
                    str(self.cwd / self.stdin) if self.stdin else os.devnull,
                    os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
        here = os.getcwd()
        os.chdir(self.cwd)
        try:
            start = time.perf_counter()
            pid = os.posix_spawnp(self.argv[0], self.argv, self.env,
                                  file_actions=actions)
            _, status = os.waitpid(pid, 0)
            took = time.perf_counter() - start
        finally:
            os.chdir(here)
        code = os.waitstatus_to_exitcode(status)
        if code not in self.ok:
            sys.exit(f"tables: {' '.join(self.argv)} in {self.cwd} ended "
                     f"with {code}")
        return took


def median_interval(values):
    """The median and a 95 % confidence interval for it from the order
    statistics: the ranks n/2 -+ 0.98 sqrt(n) of the sorted values."""
    v = sorted(values)
    n = len(v)
    k = max(0, int(math.floor(n / 2 - 0.98 * math.sqrt(n))))
    return statistics.median(v), v[k], v[n - 1 - k]


def paired(pairs, rounds, warmup=1):
    """pairs: {name: (command, yardstick)}. Each round times every pair,
    the two commands back to back, yardstick first in even rounds; the
    pairs in a shuffled order. Returns {name: summary}."""
    times = {name: ([], []) for name in pairs}
    loads = {name: [] for name in pairs}
    rng = random.Random(5)
    names = list(pairs)
    for name in names:
        for _ in range(warmup):
            for c in pairs[name]:
                c.time()
    for r in range(rounds):
        rng.shuffle(names)
        for name in names:
            command, yardstick = pairs[name]
            before = load_average()
            if r % 2 == 0:
                y = yardstick.time()
                c = command.time()
            else:
                c = command.time()
                y = yardstick.time()
            loads[name] += [before, load_average()]
            times[name][0].append(c)
            times[name][1].append(y)
    out = {}
    for name in pairs:
        c, y = times[name]
        ratio, low, high = median_interval([a / b for a, b in zip(c, y)])
        out[name] = {"command": statistics.median(c),
                     "yardstick": statistics.median(y),
                     "ratio": ratio, "low": low, "high": high,
                     "rounds": len(c), "load_min": min(loads[name]),
                     "load_max": max(loads[name]),
                     "command_times": c, "yardstick_times": y}
    return out


# ---------------------------------------------------------------- inputs

def words_sized(name, source, count, work, kalder, block_bytes):
    """count words at an even spacing from a Debian word list, built."""
    words = bench.pick_evenly(bench.load_words(bench.WORD_LISTS[source]),
                              count)
    d = work / "dictionaries"
    d.mkdir(parents=True, exist_ok=True)
    bench.write_lines(d / f"{name}.words", words)
    error = bench.kalder_build(kalder, d / f"{name}.words", d / f"{name}.dic",
                               block_bytes)
    if error:
        sys.exit(f"tables: {name}: {error}")
    return bench.Size(name, words, block_bytes,
                      f"{len(words):,} words of {source}, evenly spaced")


def make_inputs(args, kalder):
    work = args.work
    saved = work / "tables-inputs.json"
    largest_dic = work / "dictionaries" / "largest.dic"
    if args.reuse_inputs and saved.exists() and largest_dic.exists():
        facts = json.loads(saved.read_text())
        block_bytes = facts["block_bytes"]
        largest = bench.Size(
            "largest", (work / "dictionaries" / "largest.words")
            .read_text().split(), block_bytes, facts["largest_source"])
    else:
        largest = bench.make_dictionaries(args, kalder, work)[-1]
        block_bytes = largest.block_bytes
        saved.write_text(json.dumps({"block_bytes": block_bytes,
                                     "largest_source": largest.source}))
    largest.name = "largest"
    sizes = [words_sized("20k", "wamerican", 20000, work, kalder, block_bytes),
             words_sized("100k", "wamerican-large", 100000, work, kalder,
                         block_bytes),
             largest]
    pool_all = sorted(set(bench.load_words(bench.WORD_LISTS[
        "wamerican-insane"])) | set(bench.load_words(bench.WORD_LISTS[
            "wamerican-huge"])))
    for s in sizes:
        s.dic = work / "dictionaries" / f"{s.name}.dic"
        s.header = bench.Dictionary(s.dic)
        held = set(s.words)
        s.pool = [w for w in pool_all if w not in held and
                  bench.LETTERS_RE.match(w) and not w.startswith("zzz")]
        s.lists = {}
        d = work / "lists" / f"tables-{s.name}"
        d.mkdir(parents=True, exist_ok=True)
        for shape, _ in SHAPES:
            if shape == "500-one-block":
                records, _ = bench.one_block_list(s, 500)
            else:
                records = bench.spread_list(s.words, s.pool, int(shape))
            random.Random(7).shuffle(records)
            bench.write_lines(d / f"{shape}.add",
                              [f"{f} {w}" for f, w in records])
            touched = {s.header.block_of(w) for _, w in records}
            s.lists[shape] = {"file": d / f"{shape}.add",
                              "add_file": d / f"{shape}.add",
                              "records": len(records),
                              "blocks_touched": len(touched)}
    return sizes


# ---------------------------------------------------------------- parts

def update_pair(work, s, shape, dorvant, floor):
    """The run and the floor on one dictionary and list, each in a scratch
    directory of its own."""
    add = s.lists[shape]["file"]

    def place(d):
        def prepare():
            bak = d / "VESKOR.BAK"
            if bak.exists():
                bak.unlink()
            shutil.copyfile(s.dic, d / "KALDER.DIC")
            shutil.copyfile(add, d / "KALDER.ADD")
        return prepare

    run_dir = bench.scratch(work, "tables", s.name, shape, "run")
    floor_dir = bench.scratch(work, "tables", s.name, shape, "floor")
    return (Command([dorvant], run_dir, "answers", place(run_dir)),
            Command([floor], floor_dir, None, place(floor_dir)))


def verify_updates(sizes, dorvant, kalder, work):
    """Each list once: the run ends with 0 and leaves a sound dictionary."""
    for s in sizes:
        for shape, _ in SHAPES:
            run, _ = update_pair(work, s, shape, dorvant, "true")
            run.time()
            bench.sh([str(kalder), "check"], cwd=run.cwd,
                     stdout=subprocess.DEVNULL)


def part_scaling(args, sizes, dorvant, floor):
    pairs = {}
    for s in sizes:
        for shape, _ in SHAPES:
            pairs[f"{s.name} {shape}"] = update_pair(args.work, s, shape,
                                                     dorvant, floor)
    return paired(pairs, args.rounds)


def part_peers(args, largest, kalder):
    d = bench.scratch(args.work, "tables", "peers")
    shutil.copyfile(largest.dic, d / "KALDER.DIC")
    bench.write_lines(d / "words.txt", largest.words)
    rng = random.Random(11)
    queries = rng.sample(largest.words, 10000) + rng.sample(largest.pool,
                                                            10000)
    rng.shuffle(queries)
    bench.write_lines(d / "queries.txt", queries)
    kalder_bench.make_text(d / "text.txt", TEXT_BYTES)
    words = bench.pick_evenly([w for w in largest.words
                               if bench.LETTERS_RE.match(w)], 9)
    for w in words:
        # look answers with every line that begins with the word.
        found = bench.sh(["look", w, "words.txt"], cwd=d, capture_output=True,
                         text=True).stdout.split()
        if w not in found:
            sys.exit(f"tables: look does not find {w}")
    c = {"LC_ALL": "C"}
    single = {}
    for w in words:
        single[w] = (Command([kalder, "lookup", w], d),
                     Command(["look", w, "words.txt"], d, env=c))
    many = {"lookup -": (Command([kalder, "lookup", "-"], d, "queries.txt",
                                 ok=(0, 1)),
                         Command(["grep", "-F", "-x", "-f", "queries.txt",
                                  "words.txt"], d, env=c))}
    utf8 = {"LC_ALL": "C.UTF-8"}
    spell = {
        "spell / aspell": (Command([kalder, "spell", "text.txt"], d,
                                   ok=(0, 1)),
                           Command(["aspell", "--lang=en", "list"], d,
                                   "text.txt", env=utf8)),
        "spell / hunspell": (Command([kalder, "spell", "text.txt"], d,
                                     ok=(0, 1)),
                             Command(["hunspell", "-i", "utf-8", "-d",
                                      "en_US", "-l"], d, "text.txt",
                                     env=utf8)),
    }
    out = {}
    one = paired(single, max(3, args.rounds // 3))
    # The single lookups pooled: each word is one round of its own.
    ratios = [a / b for r in one.values()
              for a, b in zip(r["command_times"], r["yardstick_times"])]
    ratio, low, high = median_interval(ratios)
    out["lookup WORD"] = {
        "command": statistics.median(
            [t for r in one.values() for t in r["command_times"]]),
        "yardstick": statistics.median(
            [t for r in one.values() for t in r["yardstick_times"]]),
        "ratio": ratio, "low": low, "high": high, "rounds": len(ratios),
        "load_min": min(r["load_min"] for r in one.values()),
        "load_max": max(r["load_max"] for r in one.values())}
    out.update(paired(many, args.rounds))
    # aspell takes a second or two a text: rounds enough for an interval
    # that means something; hunspell some 12 to 30 s: three rounds.
    out.update(paired({"spell / aspell": spell["spell / aspell"]},
                      max(9, args.rounds // 2)))
    out.update(paired({"spell / hunspell": spell["spell / hunspell"]}, 3))
    out["_text_bytes"] = (d / "text.txt").stat().st_size
    out["_words"] = len(largest.words)
    return out


# ---------------------------------------------------------------- report

def ms(x):
    return f"{x * 1000:.2f}"


def report(results, sizes):
    m = results["machine"]
    lines = [f"Measured {m['date']} on {m['cpu']}, {m['cores']} cores, "
             f"{m['filesystem']}; {m['system']}; commit {m['commit']}. "
             f"Load average (1 minute) {m['load_start']:.1f} at the start, "
             f"{m['load_end']:.1f} at the end.", ""]
    if "scaling" in results:
        lines += ["## A run against the same-I/O floor", "",
                  "Median ms of each command; run / floor is the median of "
                  "the per-round ratios, with its 95 % confidence interval; "
                  "load: the 1-minute load average over the rounds of that "
                  "cell.", "",
                  "| dictionary | words | bytes | list | blocks touched | "
                  "floor ms | run ms | run / floor | 95 % interval | "
                  "rounds | load |",
                  "|---|---:|---:|---|---:|---:|---:|---:|---|---:|---|"]
        for s in sizes:
            for shape, label in SHAPES:
                r = results["scaling"][f"{s.name} {shape}"]
                lines.append(
                    f"| {s.name} | {len(s.words):,} | {s.header.size:,} | "
                    f"{label} | {s.lists[shape]['blocks_touched']} | "
                    f"{ms(r['yardstick'])} | {ms(r['command'])} | "
                    f"**{r['ratio']:.2f}** | {r['low']:.2f}-{r['high']:.2f} | "
                    f"{r['rounds']} | {r['load_min']:.1f}-"
                    f"{r['load_max']:.1f} |")
        lines.append("")
    if "peers" in results:
        p = results["peers"]
        lines += ["## kalder against its neighbours", "",
                  f"The largest dictionary ({p['_words']:,} words) and its "
                  f"word list; a text of {p['_text_bytes']:,} bytes "
                  "(bench/kalder_bench.py's). kalder / other: "
                  "median of the per-round ratios, below 1 when kalder is "
                  "faster.", "",
                  "| kalder | other | kalder ms | other ms | kalder / other "
                  "| 95 % interval | rounds | load |",
                  "|---|---|---:|---:|---:|---|---:|---|"]
        rows = [("lookup WORD", "`kalder lookup WORD`", "`look WORD`"),
                ("lookup -", "`kalder lookup -` (20,000 words)",
                 "`grep -Fxf`"),
                ("spell / aspell", "`kalder spell`", "`aspell list`"),
                ("spell / hunspell", "`kalder spell`", "`hunspell -l`")]
        for key, a, b in rows:
            r = p[key]
            lines.append(f"| {a} | {b} | {ms(r['command'])} | "
                         f"{ms(r['yardstick'])} | **{r['ratio']:.3f}** | "
                         f"{r['low']:.3f}-{r['high']:.3f} | {r['rounds']} | "
                         f"{r['load_min']:.1f}-{r['load_max']:.1f} |")
        lines.append("")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--work", type=Path,
                        default=Path("/tmp/dorvant-bench"))
    parser.add_argument("--build-dir", type=Path,
                        default=REPO / "build-bench")
    parser.add_argument("--no-build", action="store_true",
                        help="use the programs already built")
    parser.add_argument("--reuse-inputs", action="store_true")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--only", choices=["scaling", "peers"])
    parser.add_argument("--same", type=Path, metavar="OTHER/dorvant",
                        help="only check that another build gives the same "
                             "transcripts, exit codes and files on every "
                             "list")
    parser.add_argument("--results", type=Path,
                        default=REPO / "bench" / "results")
    args = parser.parse_args()
    if args.quick:
        args.rounds = 9
    check_needs()
    args.work.mkdir(parents=True, exist_ok=True)
    if not args.no_build:
        bench.build(args.build_dir, "Release")
    dorvant = (args.build_dir / "dorvant").resolve()
    kalder = (args.build_dir / "kalder").resolve()
    floor = bench.compile_helper(args.work, "same_io_floor", FLOOR_SOURCE,
                                 flags=["-static"])
    sizes = make_inputs(args, kalder)
    if args.same:
        bench.same_results(sizes, dorvant, args.same.resolve(), args.work)
        return
    verify_updates(sizes, dorvant, kalder, args.work)
    results = {"machine": bench.machine_facts(args)}
    results["machine"]["load_start"] = load_average()
    if args.only in (None, "scaling"):
        bench.log("tables: the runs against the floor")
        results["scaling"] = part_scaling(args, sizes, dorvant, floor)
    if args.only in (None, "peers"):
        bench.log("tables: kalder against its neighbours")
        results["peers"] = part_peers(args, sizes[-1], kalder)
    results["machine"]["load_end"] = load_average()
    text = report(results, sizes)
    args.results.mkdir(parents=True, exist_ok=True)
    (args.results / "tables.json").write_text(
        json.dumps(results, indent=1, default=str) + "\n")
    (args.results / "tables.md").write_text(text + "\n")
    print(text)


if __name__ == "__main__":
    main()
