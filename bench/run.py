#!/usr/bin/env python3
"""Benchmark of a DORVANT run against the I/O floor and a full rebuild.

Makes its inputs from Debian's word lists, builds the programs in two build
directories of its own, and writes its results as Markdown tables (ratios),
a JSON file and a PNG plot.

It installs nothing. It needs these Debian packages:

    hyperfine gnuplot-nox valgrind time
    wamerican wamerican-large wamerican-huge wamerican-insane

Usage (from anywhere):

    python3 bench/run.py                 # everything, about 20 minutes
    python3 bench/run.py --quick         # fewer timing runs, smaller sweeps
    python3 bench/run.py --only floor    # one part: floor, pieces, tools,
                                         #   memory, instructions, blocksize;
                                         #   the others keep their results
    python3 bench/run.py --candidate OTHER/dorvant
                                         # also time another build beside
                                         #   this one (part candidate),
                                         #   after checking that both give
                                         #   the same transcripts, exit
                                         #   codes and files on every list
    python3 bench/run.py --only same --candidate OTHER/dorvant
                                         # only that check

Results go to bench/results/ (latest.md, latest.json) and the plot to
docs/run_time.png. Scratch files go to --work (default /tmp/dorvant-bench).
"""

import argparse
import bisect
import collections
import json
import os
import platform
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

WORD_LISTS = {
    "wamerican": "/usr/share/dict/american-english",
    "wamerican-large": "/usr/share/dict/american-english-large",
    "wamerican-huge": "/usr/share/dict/american-english-huge",
    "wamerican-insane": "/usr/share/dict/american-english-insane",
}
TOOLS = {
    "hyperfine": "hyperfine",
    "gnuplot": "gnuplot-nox",
    "valgrind": "valgrind",
    "callgrind_annotate": "valgrind",
    "/usr/bin/time": "time",
    "cmake": "cmake",
    "c++": "g++",
}

# Limits of the dictionary format.
MAX_BLOCKS = 600
MAX_BLOCK_BYTES = 15000
SEGMENT = 65536
MAX_SEGMENTS = 20
FORMAT_END = SEGMENT * MAX_SEGMENTS  # every block begins before this
# The largest dictionary is kept this far below the end of the format, so
# that the updates of the benchmark, which make it longer by a few KB, never
# carry a block start into a segment that held none before.
LARGEST_TARGET = FORMAT_END - 24 * 1024
# No key of the largest dictionary gets more words than this, so that no
# block is forced beyond what a block may hold (words of one key share a
# block).
WORDS_PER_KEY_CAP = 3000

WORD_RE = re.compile(r"^[A-Za-z']{1,30}$")
LETTERS_RE = re.compile(r"^[a-z]{1,30}$")

ANSWERS = "c\nn\n"  # drive C for the backup, keep KALDER.ADD


def log(text):
    print(text, file=sys.stderr, flush=True)


def sh(cmd, **kwargs):
    """Runs a command given as a list; raises on failure."""
    return subprocess.run(cmd, check=True, **kwargs)


# ---------------------------------------------------------------- words

def stored_form(word):
    """The form in which the dictionary keeps a word (as kalder does)."""
    out = []
    for i, c in enumerate(word.lower()):
        out.append("q" if c == "'" and i < 3 else c)
    return "".join(out)


def word_key(word):
    key = 0
    for c, weight in zip(word[:3], (729, 27, 1)):
        key += (ord(c) - 96) * weight
    return key % 65536


def load_words(path):
    """The words of a Debian word list that a dictionary can hold, in
    stored form, sorted in byte order, without repeats."""
    words = set()
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if WORD_RE.match(line):
                words.add(stored_form(line))
    return sorted(words)


def even_sample(words, fraction):
    """Every word at an even spacing: fraction of them, deterministically."""
    if fraction >= 1:
        return list(words)
    return [w for i, w in enumerate(words)
            if int((i + 1) * fraction) > int(i * fraction)]


def capped_union(base, extra, fraction, cap):
    """base plus an even sample of extra, no key beyond cap words."""
    count = collections.Counter(word_key(w) for w in base)
    chosen = []
    for w in even_sample(extra, fraction):
        k = word_key(w)
        if count[k] < cap:
            count[k] += 1
            chosen.append(w)
    return sorted(set(base) | set(chosen))


# ---------------------------------------------------------------- files

class Dictionary:
    """The header of a KALDER.DIC file: block keys and positions."""

    def __init__(self, path):
        data = Path(path).read_bytes()
        self.size = len(data)
        n, w = struct.unpack_from("<hh", data, 0)
        self.blocks = n
        self.wraps = w
        self.keys = list(struct.unpack_from("<%dH" % n, data, 6))
        offsets = struct.unpack_from("<%dH" % n, data, 6 + 2 * n)
        wrap_keys = struct.unpack_from("<%dH" % w, data, 6 + 4 * n)
        self.starts = []
        for b in range(n):
            segment = sum(1 for s in range(1, w) if wrap_keys[s] <= self.keys[b])
            self.starts.append(segment * SEGMENT + offsets[b])
        ends = self.starts[1:] + [self.size]
        self.lengths = [e - s for s, e in zip(self.starts, ends)]

    def block_of(self, word):
        return bisect.bisect_right(self.keys, word_key(word)) - 1


def write_lines(path, lines):
    Path(path).write_text("".join(line + "\n" for line in lines))


# ---------------------------------------------------------------- setup

def check_needs(parts):
    missing = set()
    for tool, package in TOOLS.items():
        if tool == "/usr/bin/time":
            if not os.access(tool, os.X_OK):
                missing.add(package)
        elif shutil.which(tool) is None:
            missing.add(package)
    for package, path in WORD_LISTS.items():
        if not os.path.exists(path):
            missing.add(package)
    if missing:
        log("bench: missing Debian packages: " + " ".join(sorted(missing)))
        log("bench: install them with: apt-get install " +
            " ".join(sorted(missing)))
        sys.exit(2)


def build(build_dir, build_type):
    log(f"bench: building {build_type} in {build_dir}")
    sh(["cmake", "-S", str(REPO), "-B", str(build_dir),
        f"-DCMAKE_BUILD_TYPE={build_type}", "-DDORVANT_TESTS=OFF"],
       stdout=subprocess.DEVNULL)
    sh(["cmake", "--build", str(build_dir), "-j8", "--target", "dorvant",
        "kalder"], stdout=subprocess.DEVNULL)


def kalder_build(kalder, words_file, out, block_bytes):
    r = subprocess.run([str(kalder), "build", "-f", "-o", str(out),
                        "--block-bytes", str(block_bytes), str(words_file)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       text=True)
    if r.returncode != 0:
        return r.stderr.strip().splitlines()[-1] if r.stderr else "failed"
    return None


def smallest_block_bytes(kalder, words_file, out, low=1000, high=15000):
    """The smallest block size, in steps of 100 bytes, at which the words
    fit the format's 600 blocks."""
    if kalder_build(kalder, words_file, out, high) is not None:
        return None
    while high - low > 100:
        mid = (low + high) // 200 * 100
        if kalder_build(kalder, words_file, out, mid) is None:
            high = mid
        else:
            low = mid
    kalder_build(kalder, words_file, out, high)
    return high


class Size:
    """One dictionary of the benchmark and its update lists."""

    def __init__(self, name, words, block_bytes, source):
        self.name = name
        self.words = words
        self.block_bytes = block_bytes
        self.source = source


def make_dictionaries(args, kalder, work):
    """The four dictionaries: about 100 KB, 400 KB, all of wamerican-huge,
    and the largest the format allows."""
    lists = {name: load_words(path) for name, path in WORD_LISTS.items()}
    sizes_dir = work / "dictionaries"
    sizes_dir.mkdir(parents=True, exist_ok=True)

    def fit(name, make_words, target, block_bytes):
        # Adjusts the sampled fraction until the file is close to target.
        fraction = 0.3
        best = None
        for _ in range(10):
            words = make_words(fraction)
            wf = sizes_dir / f"{name}.words"
            write_lines(wf, words)
            dic = sizes_dir / f"{name}.dic"
            error = kalder_build(kalder, wf, dic, block_bytes)
            if error is not None:
                log(f"bench: {name}: {fraction:.4f} of the words: {error}")
                fraction *= 0.9
                continue
            size = dic.stat().st_size
            log(f"bench: {name}: {fraction:.4f} of the words: {size} bytes")
            if size <= target and (best is None or size > best[1]):
                best = (fraction, size)
            if abs(size - target) < target * 0.01 and size <= target:
                break
            fraction = min(1.0, fraction * target / size)
        if best is None:
            sys.exit(f"bench: {name}: no sample of the words fits")
        fraction = best[0]
        words = make_words(fraction)
        write_lines(sizes_dir / f"{name}.words", words)
        return words, fraction

    # The largest: all of wamerican-huge, plus an even sample of the words
    # that only wamerican-insane has. Its block size is the smallest at
    # which it fits 600 blocks, found at the target size.
    huge = lists["wamerican-huge"]
    huge_set = set(huge)
    extra = [w for w in lists["wamerican-insane"] if w not in huge_set]

    def largest_words(f):
        return capped_union(huge, extra, f, WORDS_PER_KEY_CAP)

    largest, frac_l = fit("largest", largest_words, LARGEST_TARGET, 9000)
    lwf = sizes_dir / "largest.words"
    block_bytes = smallest_block_bytes(kalder, lwf, sizes_dir / "largest.dic")
    if block_bytes is None:
        sys.exit("bench: the largest word list does not fit the format")
    if (sizes_dir / "largest.dic").stat().st_size > LARGEST_TARGET:
        # More blocks take a little more room: fit again at that block size.
        largest, frac_l = fit("largest", largest_words, LARGEST_TARGET,
                              block_bytes)
        kalder_build(kalder, lwf, sizes_dir / "largest.dic", block_bytes)

    small, frac_s = fit("100k", lambda f: even_sample(lists["wamerican"], f),
                        100 * 1000, block_bytes)
    middle, frac_m = fit("400k",
                         lambda f: even_sample(lists["wamerican-large"], f),
                         400 * 1000, block_bytes)
    write_lines(sizes_dir / "huge.words", huge)

    sizes = [
        Size("100k", small, block_bytes,
             f"wamerican, {frac_s:.3f} of its words"),
        Size("400k", middle, block_bytes,
             f"wamerican-large, {frac_m:.3f} of its words"),
        Size("huge", huge, block_bytes, "all of wamerican-huge"),
        Size("largest", largest, block_bytes,
             f"wamerican-huge + {frac_l:.3f} of the words only "
             f"wamerican-insane has, at most {WORDS_PER_KEY_CAP} words a key"),
    ]
    for s in sizes:
        dic = sizes_dir / f"{s.name}.dic"
        error = kalder_build(kalder, sizes_dir / f"{s.name}.words", dic,
                             block_bytes)
        if error:
            sys.exit(f"bench: {s.name}: {error}")
        s.dic = dic
        s.header = Dictionary(dic)
        s.words_file = sizes_dir / f"{s.name}.words"
        log(f"bench: {s.name}: {len(s.words)} words, {s.header.size} bytes, "
            f"{s.header.blocks} blocks, block size {block_bytes}")
    # Words to add come from all the word lists, less those of the
    # dictionary: plain letters only, never beginning with zzz.
    pool_all = sorted(set(lists["wamerican-insane"]) | huge_set)
    for s in sizes:
        held = set(s.words)
        s.pool = [w for w in pool_all
                  if w not in held and LETTERS_RE.match(w)
                  and not w.startswith("zzz")]
    return sizes


def spread_list(dwords, pool, count):
    """count records at even spacing over the dictionary's words: additions
    and deletions in turn (one record: an addition)."""
    records = []
    used = set()
    for j in range(count):
        i = int((j + 0.5) * len(dwords) / count)
        if j % 2 == 0:
            p = bisect.bisect_left(pool, dwords[i])
            while pool[p] in used:
                p += 1
            used.add(pool[p])
            records.append(("A", pool[p]))
        else:
            while not LETTERS_RE.match(dwords[i]) or dwords[i] in used:
                i += 1
            used.add(dwords[i])
            records.append(("D", dwords[i]))
    return records


def pick_evenly(words, count):
    """count words at even spacing (all of them if there are fewer)."""
    if len(words) <= count:
        return list(words)
    return [words[i * len(words) // count] for i in range(count)]


def one_block_list(size, count):
    """count records, half additions and half deletions, all in one block:
    the block nearest the middle of the file that has words enough."""
    header = size.header
    in_block = collections.defaultdict(list)
    for w in size.words:
        if LETTERS_RE.match(w):
            in_block[header.block_of(w)].append(w)
    addable = collections.defaultdict(list)
    for w in size.pool:
        addable[header.block_of(w)].append(w)
    half = count // 2
    middle = header.blocks // 2
    order = sorted(range(header.blocks), key=lambda b: abs(b - middle))
    block = next((b for b in order if len(in_block[b]) >= half
                  and len(addable[b]) >= count - half), None)
    if block is None:
        block = max(order, key=lambda b: min(len(in_block[b]),
                                             len(addable[b])))
    dels = pick_evenly(in_block[block], half)
    adds = pick_evenly(addable[block], count - half)
    records = [("D", w) for w in dels[:half]] + \
              [("A", w) for w in adds[:count - half]]
    return records, block


LIST_NAMES = ["1", "50", "500", "500-one-block"]


def make_lists(sizes, work):
    for s in sizes:
        s.lists = {}
        for name in LIST_NAMES:
            if name == "500-one-block":
                records, block = one_block_list(s, 500)
            else:
                records = spread_list(s.words, s.pool, int(name))
            shuffled = list(records)
            random.Random(7).shuffle(shuffled)  # a user writes in any order
            d = work / "lists" / s.name
            d.mkdir(parents=True, exist_ok=True)
            write_lines(d / f"{name}.add", [f"{f} {w}" for f, w in shuffled])
            write_lines(d / f"{name}.adds",
                        sorted(w for f, w in records if f == "A"))
            write_lines(d / f"{name}.dels",
                        sorted(w for f, w in records if f == "D"))
            touched = sorted({s.header.block_of(w) for _, w in records})
            s.lists[name] = {
                "records": len(records),
                "add_file": d / f"{name}.add",
                "adds_file": d / f"{name}.adds",
                "dels_file": d / f"{name}.dels",
                "blocks_touched": len(touched),
                "bytes_touched": sum(s.header.lengths[b] for b in touched),
            }


# ---------------------------------------------------------------- commands

def scratch(work, *parts):
    d = work.joinpath("scratch", *parts)
    if d.exists():
        shutil.rmtree(d)
    d.mkdir(parents=True)
    (d / "answers").write_text(ANSWERS)
    return d


def q(path):
    return "'" + str(path).replace("'", "'\\''") + "'"


def run_command(dorvant, d):
    return f"cd {q(d)} && {q(dorvant)} < answers > /dev/null"


def run_prepare(d, dic, add):
    return (f"cd {q(d)} && rm -f VESKOR.BAK && cp {q(dic)} KALDER.DIC && "
            f"cp {q(add)} KALDER.ADD && sync KALDER.DIC KALDER.ADD .")


def floor_command(d):
    return (f"cd {q(d)} && cp KALDER.DIC VESKOR.BAK && sync VESKOR.BAK && "
            f"cp VESKOR.BAK KALDER.DIC && sync KALDER.DIC")


# The floor without the four processes of the shell's floor: the same two
# copies, each flushed, and the backup's directory flush, made by one small
# program (bench/one_process_floor.cpp).
FLOOR_SOURCE = REPO / "bench" / "one_process_floor.cpp"


def compile_helper(work, name, source, defines=()):
    """Builds a helper program from source, a text or a file's path."""
    d = work / "helpers"
    d.mkdir(parents=True, exist_ok=True)
    text = source.read_text() if isinstance(source, Path) else source
    (d / f"{name}.cpp").write_text(text)
    sh(["c++", "-std=c++20", "-O2", *[f"-D{x}" for x in defines], "-o",
        str(d / name), str(d / f"{name}.cpp")])
    return d / name


PIECES = [4096, 12288, 14990, 16384, 65536]


def part_pieces(args, sizes, dorvant, kalder, work, results):
    """The two flushed copies of the largest dictionary made in pieces of
    several sizes, 14990 bytes being the run's."""
    s = sizes[-1]
    benches = []
    for n in PIECES:
        prog = compile_helper(work, f"copy_twice_{n}", FLOOR_SOURCE,
                              [f"PIECE={n}"])
        d = scratch(work, "pieces", str(n))
        benches.append((f"pieces of {n}", f"cd {q(d)} && {q(prog)}",
                        floor_prepare(d, s.dic)))
    results["pieces"] = hyperfine(benches, work / "pieces.json", args.runs,
                                  args.warmup)


def floor_prepare(d, dic):
    return (f"cd {q(d)} && rm -f VESKOR.BAK && cp {q(dic)} KALDER.DIC && "
            f"sync KALDER.DIC .")


def rebuild_command(kalder, d, lst, block_bytes):
    return (f"cd {q(d)} && export LC_ALL=C && {q(kalder)} list > all.txt && "
            f"sort -u all.txt {q(lst['adds_file'])} | "
            f"comm -23 - {q(lst['dels_file'])} > new.txt && "
            f"{q(kalder)} build -f --block-bytes {block_bytes} new.txt && "
            f"sync KALDER.DIC")


def rebuild_prepare(d, dic):
    return (f"cd {q(d)} && rm -f all.txt new.txt && cp {q(dic)} KALDER.DIC "
            f"&& sync KALDER.DIC .")


def hyperfine(benchmarks, json_out, runs, warmup, rounds=3):
    """benchmarks: list of (name, command, prepare). Runs hyperfine rounds
    times, runs/rounds timings each, so that every command meets the same
    spells of a busy machine. Returns name -> summary (seconds)."""
    times = collections.defaultdict(list)
    user = collections.defaultdict(list)
    system = collections.defaultdict(list)
    per_round = max(3, runs // rounds)
    for r in range(rounds):
        cmd = ["hyperfine", "--style", "basic", "--runs", str(per_round),
               "--warmup", str(warmup), "--export-json", str(json_out)]
        for name, command, prepare in benchmarks:
            cmd += ["--prepare", prepare]
        for name, command, prepare in benchmarks:
            cmd += ["--command-name", name, command]
        sh(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        data = json.loads(Path(json_out).read_text())
        for res in data["results"]:
            times[res["command"]] += res["times"]
            user[res["command"]].append(res["user"])
            system[res["command"]].append(res["system"])
    return {name: summary(t, statistics.mean(user[name]),
                          statistics.mean(system[name]))
            for name, t in times.items()}


def summary(t, user=None, system=None):
    return {"median": statistics.median(t), "mean": statistics.mean(t),
            "stddev": statistics.stdev(t) if len(t) > 1 else 0.0,
            "min": min(t), "max": max(t), "runs": len(t),
            "user": user, "system": system}


def verify(args, sizes, dorvant, kalder, work):
    """Each update once, by the run and by the rebuild: both must end well
    and give dictionaries of the same words."""
    for s in sizes:
        for name, lst in s.lists.items():
            d = scratch(work, "verify", s.name, name)
            sh(["sh", "-c", run_prepare(d, s.dic, lst["add_file"])])
            r = subprocess.run(["sh", "-c", run_command(dorvant, d)])
            if r.returncode != 0:
                sys.exit(f"bench: {s.name} {name}: the run ended with "
                         f"{r.returncode}")
            sh([str(kalder), "check"], cwd=d, stdout=subprocess.DEVNULL)
            run_words = sh([str(kalder), "list"], cwd=d, capture_output=True,
                           text=True).stdout
            e = scratch(work, "verify", s.name, name + "-rebuild")
            sh(["sh", "-c", rebuild_prepare(e, s.dic)])
            sh(["sh", "-c", rebuild_command(kalder, e, lst, s.block_bytes)])
            rebuilt = sh([str(kalder), "list"], cwd=e, capture_output=True,
                         text=True).stdout
            original = set(s.words)
            expected = (original | set(Path(lst["adds_file"]).read_text()
                                       .split())) - \
                set(Path(lst["dels_file"]).read_text().split())
            lst["merged"] = run_words == rebuilt and \
                set(run_words.split()) == expected
            if not lst["merged"]:
                log(f"bench: note: {s.name} {name}: the run's dictionary "
                    f"differs from the rebuild's (merge not in this build?)")


# ---------------------------------------------------------------- parts

def part_floor(args, sizes, dorvant, kalder, work, results):
    """Run, floor and full rebuild, side by side, for each size."""
    out = results.setdefault("floor", {})
    copier = compile_helper(work, "copy_twice", FLOOR_SOURCE)
    kernel_copier = compile_helper(work, "copy_twice_in_kernel", FLOOR_SOURCE,
                                   ["KERNEL_COPY"])
    for s in sizes:
        log(f"bench: timing {s.name}")
        benches = []
        d = scratch(work, "floor", s.name, "floor")
        benches.append(("floor", floor_command(d), floor_prepare(d, s.dic)))
        d = scratch(work, "floor", s.name, "floor-one-process")
        benches.append(("floor, one process", f"cd {q(d)} && {q(copier)}",
                        floor_prepare(d, s.dic)))
        d = scratch(work, "floor", s.name, "floor-in-kernel")
        benches.append(("floor, one process, copies in the kernel",
                        f"cd {q(d)} && {q(kernel_copier)}",
                        floor_prepare(d, s.dic)))
        for name, lst in s.lists.items():
            d = scratch(work, "floor", s.name, "run-" + name)
            benches.append(("run " + name, run_command(dorvant, d),
                            run_prepare(d, s.dic, lst["add_file"])))
        for name, lst in s.lists.items():
            d = scratch(work, "floor", s.name, "rebuild-" + name)
            benches.append(("rebuild " + name,
                            rebuild_command(kalder, d, lst, s.block_bytes),
                            rebuild_prepare(d, s.dic)))
        res = hyperfine(benches, work / f"floor-{s.name}.json", args.runs,
                        args.warmup)
        out[s.name] = res


def same_results(sizes, dorvant, candidate, work):
    """Both builds run every list of every dictionary: the transcript, the
    exit code and the three files must be the same byte for byte."""
    for s in sizes:
        for name, lst in s.lists.items():
            made = []
            for label, prog in (("this", dorvant), ("candidate", candidate)):
                d = scratch(work, "same", s.name, name, label)
                sh(["sh", "-c", run_prepare(d, s.dic, lst["add_file"])])
                r = subprocess.run(["sh", "-c", f"cd {q(d)} && {q(prog)} "
                                    "< answers"], capture_output=True)
                files = [(d / f).read_bytes() if (d / f).exists() else None
                         for f in ("KALDER.DIC", "VESKOR.BAK", "KALDER.ADD")]
                made.append((r.returncode, r.stdout, files))
            if made[0] != made[1]:
                sys.exit(f"bench: the candidate's run differs on {s.name} "
                         f"{name}")
    log("bench: the candidate's transcripts, exit codes and files are the "
        "same on every list")


def part_candidate(args, sizes, dorvant, kalder, work, results):
    """The run of another build of dorvant (--candidate) beside this
    build's, on the largest dictionary: the measurement behind a proposed
    change. Both must leave the same dictionary."""
    candidate = args.candidate.resolve()
    same_results(sizes, dorvant, candidate, work)
    s = sizes[-1]
    copier = compile_helper(work, "copy_twice", FLOOR_SOURCE)
    out = {}
    for name in ("1", "500", "500-one-block"):
        lst = s.lists[name]
        benches = []
        d = scratch(work, "candidate", name, "floor")
        benches.append(("floor", floor_command(d), floor_prepare(d, s.dic)))
        d = scratch(work, "candidate", name, "floor-one-process")
        benches.append(("floor, one process", f"cd {q(d)} && {q(copier)}",
                        floor_prepare(d, s.dic)))
        for label, prog in (("this build", dorvant), ("candidate", candidate)):
            d = scratch(work, "candidate", name, label.replace(" ", "-"))
            benches.append((label, run_command(prog, d),
                            run_prepare(d, s.dic, lst["add_file"])))
        out[name] = hyperfine(benches, work / f"candidate-{name}.json",
                              args.runs, args.warmup)
    results["candidate"] = {"binary": str(candidate), "lists": out}


def part_tools(args, sizes, dorvant, kalder, work, results):
    """kalder build, list, check, lookup on the largest dictionary against
    sort -u and grep -x on its plain word list."""
    s = sizes[-1]
    d = scratch(work, "tools")
    shutil.copy(s.dic, d / "KALDER.DIC")
    plain = d / "words.txt"
    write_lines(plain, s.words)
    rng = random.Random(11)
    queries = rng.sample(s.words, 10000) + rng.sample(s.pool, 10000)
    rng.shuffle(queries)
    write_lines(d / "queries.txt", queries)
    k, bb = q(kalder), s.block_bytes
    c = f"cd {q(d)} && export LC_ALL=C && "
    benches = [
        ("kalder build", c + f"{k} build -f -o built.dic --block-bytes {bb} "
                             f"words.txt", c + "rm -f built.dic"),
        ("sort -u", c + "sort -u words.txt > sorted.txt", c + "true"),
        ("kalder list", c + f"{k} list > listed.txt", c + "true"),
        ("kalder check", c + f"{k} check", c + "true"),
        ("kalder lookup", c + f"{k} lookup - < queries.txt > found.txt; "
                              "test $? -le 1", c + "true"),
        ("grep -x", c + "grep -x -F -f queries.txt words.txt > grepped.txt; "
                        "test $? -le 1", c + "true"),
    ]
    res = hyperfine(benches, work / "tools.json", args.runs, args.warmup)
    results["tools"] = {
        "words": len(s.words), "queries": len(queries),
        "times": res,
    }


TRIVIAL = r"""#include <cstdio>
#include <string>
int main(int argc, char**) {
  std::string text = argc > 5 ? "many" : "few";
  std::printf("%s\n", text.c_str());
  return 0;
}
"""


def peak_rss(command, prepare, times):
    """The largest maximum resident set size, in KiB, over several runs."""
    peaks = []
    for _ in range(times):
        if prepare:
            sh(["sh", "-c", prepare])
        r = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c",
                            command], capture_output=True, text=True)
        peaks.append(int(r.stderr.strip().splitlines()[-1]))
    return peaks


def part_memory(args, sizes, dorvant, kalder, work, results):
    d = scratch(work, "memory")
    trivial_program = compile_helper(work, "trivial", TRIVIAL)
    out = {}
    trivial = peak_rss(f"exec {q(trivial_program)} > /dev/null", None, 10)
    out["trivial"] = trivial
    for s in (sizes[0], sizes[-1]):
        for name in ("1", "500"):
            lst = s.lists[name]
            e = scratch(work, "memory", s.name + "-" + name)
            cmd = f"cd {q(e)} && exec {q(dorvant)} < answers > /dev/null"
            out[f"{s.name} {name}"] = peak_rss(
                cmd, run_prepare(e, s.dic, lst["add_file"]), 10)
    results["memory"] = out


def callgrind_costs(path):
    """Inclusive instruction counts of the functions of a callgrind output,
    and of each call edge: ({name: incl}, {(caller, callee): incl}, total).
    """
    names = {}
    self_cost = collections.Counter()
    edge = collections.Counter()
    fn = None
    cfn = None
    pending_call = False
    total = 0

    def name_of(field):
        m = re.match(r"\((\d+)\)(?: (.*))?", field)
        if not m:
            return field
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names.get(m.group(1), m.group(1))

    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            if line.startswith("fn="):
                fn = name_of(line[3:])
            elif line.startswith("cfn="):
                cfn = name_of(line[4:])
            elif line.startswith("calls="):
                pending_call = True
            elif line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
            elif line[0].isdigit() or line[0] in "+-*":
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if pending_call:
                    edge[(fn, cfn)] += cost
                    pending_call = False
                else:
                    self_cost[fn] += cost
    incl = collections.Counter(self_cost)
    for (caller, callee), cost in edge.items():
        if caller != callee:
            incl[caller] += cost
    return incl, edge, total


def find(costs, part):
    return [n for n in costs if part in n]


def stage_costs(path):
    incl, edge, total = callgrind_costs(path)

    def one(part):
        found = find(incl, part)
        return sum(incl[n] for n in found), found

    backup, _ = one("make_backup(")
    merge, _ = one("merge_pass(")
    copy_names = find(incl, "copy_stream(")
    # copy_stream serves the backup too; the copy after the merge is the
    # part called from anywhere but make_backup.
    copy = sum(c for (caller, callee), c in edge.items()
               if callee in copy_names and "make_backup(" not in caller)
    return {"total": total, "backup": backup, "merge": merge, "copy": copy}


def callgrind_run(dorvant, d, dic, add, out):
    sh(["sh", "-c", run_prepare(d, dic, add)])
    sh(["sh", "-c", f"cd {q(d)} && valgrind --tool=callgrind -q "
                    f"--callgrind-out-file={q(out)} {q(dorvant)} < answers "
                    f"> /dev/null"])
    return stage_costs(out)


def part_instructions(args, sizes, prof_dorvant, kalder, work, results):
    out = {}
    for s in sizes:
        for name, lst in s.lists.items():
            d = scratch(work, "callgrind", s.name, name)
            c = callgrind_run(prof_dorvant, d, s.dic, lst["add_file"],
                              work / "scratch" / "callgrind" /
                              f"{s.name}-{name}.out")
            c.update(records=lst["records"],
                     blocks_touched=lst["blocks_touched"],
                     bytes_touched=lst["bytes_touched"],
                     dictionary_bytes=s.header.size, words=len(s.words))
            out[f"{s.name} {name}"] = c
            log(f"bench: callgrind {s.name} {name}: {c}")
    results["instructions"] = out


def part_blocksize(args, sizes, dorvant, kalder, work, results,
                   prof_dorvant):
    """Two word lists (all of wamerican-huge, and the largest) at several
    block sizes: the cost of the same updates, and the room each block
    keeps for growth."""
    for s in (sizes[2], sizes[-1]):
        key = "blocksize" if s is sizes[-1] else f"blocksize {s.name}"
        results[key] = blocksize_sweep(args, s, dorvant, kalder, work,
                                       prof_dorvant)


def blocksize_sweep(args, s, dorvant, kalder, work, prof_dorvant):
    d = work / "blocksize" / s.name
    d.mkdir(parents=True, exist_ok=True)
    smallest = smallest_block_bytes(kalder, s.words_file,
                                    d / "smallest.dic")
    grid = sorted({2048, smallest, 3000, 4096, 6000, 9000, 12000})
    if args.quick:
        grid = sorted({smallest, 4096, 9000})
    out = {"words": len(s.words), "smallest": smallest}
    copier = compile_helper(work, "copy_twice", FLOOR_SOURCE)
    for bb in grid:
        dic = d / f"{s.name}-{bb}.dic"
        error = kalder_build(kalder, s.words_file, dic, bb)
        if error:
            out[str(bb)] = {"error": error}
            continue
        header = Dictionary(dic)
        largest = max(header.lengths)
        ordered = sorted(header.lengths)
        entry = {
            "median_block": ordered[len(ordered) // 2],
            "p95_block": ordered[min(len(ordered) - 1,
                                     len(ordered) * 95 // 100)],
            "blocks": header.blocks, "bytes": header.size,
            "mean_block": header.size / header.blocks,
            "largest_block": largest,
            "room_largest": MAX_BLOCK_BYTES - largest,
            "room_mean": MAX_BLOCK_BYTES - header.size / header.blocks,
            "bytes_per_word": header.size / len(s.words),
        }
        benches = []
        f = scratch(work, "blocksize", s.name, str(bb), "floor")
        benches.append(("floor", floor_command(f), floor_prepare(f, dic)))
        f = scratch(work, "blocksize", s.name, str(bb), "floor-one-process")
        benches.append(("floor, one process", f"cd {q(f)} && {q(copier)}",
                        floor_prepare(f, dic)))
        for name in ("1", "500", "500-one-block"):
            lst = s.lists[name]
            # The one-block list was made for the blocks of the benchmark's
            # own block size; at other sizes its words span a few blocks.
            e = scratch(work, "blocksize", s.name, str(bb), name)
            benches.append(("run " + name, run_command(dorvant, e),
                            run_prepare(e, dic, lst["add_file"])))
            c = callgrind_run(prof_dorvant,
                              scratch(work, "blocksize", s.name, str(bb),
                                      "cg-" + name),
                              dic, lst["add_file"], d / f"cg-{bb}-{name}.out")
            touched = {header.block_of(w) for w in
                       Path(lst["adds_file"]).read_text().split() +
                       Path(lst["dels_file"]).read_text().split()}
            entry["ir " + name] = c
            entry["touched " + name] = len(touched)
        res = hyperfine(benches, d / f"times-{bb}.json",
                        max(10, args.runs // 2), args.warmup)
        entry["times"] = res
        out[str(bb)] = entry
        log(f"bench: {s.name} at block size {bb}: {header.blocks} blocks, "
            f"room {entry['room_largest']} in the largest")
    return out


# ---------------------------------------------------------------- report

def ms(x):
    return f"{x * 1000:.2f}"


def ratio(a, b):
    return f"{a / b:.2f}" if b else "-"


def report(results, sizes, path_md, png):
    lines = []
    m = results["machine"]
    lines.append(f"Measured {m['date']} on {m['cpu']}, {m['cores']} cores, "
                 f"{m['memory_gib']} GiB, {m['filesystem']}; "
                 f"{m['system']}; commit {m['commit']}"
                 f"{' (merge in this build)' if m['merge'] else ''}.")
    lines.append("")
    lines.append("## Inputs")
    lines.append("")
    lines.append("| dictionary | words | bytes | blocks | block size | "
                 "made from |")
    lines.append("|---|---:|---:|---:|---:|---|")
    for s in sizes:
        lines.append(f"| {s.name} | {len(s.words)} | {s.header.size} | "
                     f"{s.header.blocks} | {s.block_bytes} | {s.source} |")
    lines.append("")
    lines.append("| list | records | blocks touched, per dictionary |")
    lines.append("|---|---:|---|")
    for name in LIST_NAMES:
        touched = ", ".join(f"{s.name} {s.lists[name]['blocks_touched']}"
                            for s in sizes)
        lines.append(f"| {name} | {sizes[0].lists[name]['records']} | "
                     f"{touched} |")
    lines.append("")

    if "floor" in results:
        lines.append("## Run against the floor and the full rebuild")
        lines.append("")
        lines.append("Median wall time of hyperfine runs, milliseconds. "
                     "run/floor: the run against the two flushed copies; "
                     "rebuild/run: how many times slower the full rebuild "
                     "is.")
        lines.append("")
        lines.append("| dictionary | list | floor ms | run ms | run/floor | "
                     "floor in one process ms | run/that | "
                     "the same, copies in the kernel, ms | run/that | "
                     "rebuild ms | rebuild/run |")
        lines.append("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for s in sizes:
            r = results["floor"].get(s.name)
            if not r:
                continue
            fl = r["floor"]["median"]
            f1 = r["floor, one process"]["median"]
            fk = r.get("floor, one process, copies in the kernel",
                       {}).get("median")
            for name in LIST_NAMES:
                run = r["run " + name]["median"]
                reb = r["rebuild " + name]["median"]
                lines.append(f"| {s.name} | {name} | {ms(fl)} | {ms(run)} | "
                             f"{ratio(run, fl)} | {ms(f1)} | "
                             f"{ratio(run, f1)} | "
                             f"{ms(fk) if fk else '-'} | "
                             f"{ratio(run, fk) if fk else '-'} | "
                             f"{ms(reb)} | {ratio(reb, run)} |")
        lines.append("")
        lines.append("CPU time (user + system, ms, mean of hyperfine's "
                     "figures; includes the shell that starts the command):")
        lines.append("")
        lines.append("| dictionary | " + " | ".join(
            ["floor", "floor, one process"] + [f"run {n}" for n in LIST_NAMES]) + " |")
        lines.append("|---|" + "---:|" * (2 + len(LIST_NAMES)))
        for s in sizes:
            r = results["floor"].get(s.name)
            if not r:
                continue
            cells = []
            for k in ["floor", "floor, one process"] + [f"run {n}" for n in LIST_NAMES]:
                cells.append(f"{ms(r[k]['user'])} + {ms(r[k]['system'])}")
            lines.append(f"| {s.name} | " + " | ".join(cells) + " |")
        lines.append("")
        lines.append("Spread (standard deviation / mean) of the run, "
                     "floor and rebuild, per dictionary and list:")
        lines.append("")
        for s in sizes:
            r = results["floor"].get(s.name)
            if not r:
                continue
            parts = ", ".join(
                f"{k} {100 * v['stddev'] / v['mean']:.0f}%"
                for k, v in r.items())
            lines.append(f"- {s.name}: {parts}")
        lines.append("")

    if "candidate" in results:
        c = results["candidate"]
        lines.append("## A proposed change, measured")
        lines.append("")
        lines.append(f"This build's run against the candidate "
                     f"`{c['binary']}` on the largest dictionary (same "
                     "dictionary made by both). Median ms.")
        lines.append("")
        lines.append("| list | floor | floor in one process | this build | "
                     "candidate | this build / floor | candidate / floor | "
                     "candidate / this build |")
        lines.append("|---|---:|---:|---:|---:|---:|---:|---:|")
        for name, r in c["lists"].items():
            fl = r["floor"]["median"]
            f1 = r.get("floor, one process", {}).get("median")
            a = r["this build"]["median"]
            b = r["candidate"]["median"]
            lines.append(f"| {name} | {ms(fl)} | "
                         f"{ms(f1) if f1 else '-'} | {ms(a)} | {ms(b)} | "
                         f"{ratio(a, fl)} | {ratio(b, fl)} | "
                         f"{ratio(b, a)} |")
        lines.append("")

    if "pieces" in results:
        p = results["pieces"]
        base = p["pieces of 14990"]["median"]
        lines.append("## The two copies by piece size")
        lines.append("")
        lines.append("The two flushed copies of the largest dictionary, made "
                     "by one small program that reads and writes in pieces "
                     "of the given size (the run copies in pieces of 14990 "
                     "bytes). Median ms, and against 14990.")
        lines.append("")
        lines.append("| piece bytes | median ms | min ms | against 14990 |")
        lines.append("|---:|---:|---:|---:|")
        for n in PIECES:
            r = p[f"pieces of {n}"]
            lines.append(f"| {n} | {ms(r['median'])} | {ms(r['min'])} | "
                         f"{ratio(r['median'], base)} |")
        lines.append("")

    if "tools" in results:
        t = results["tools"]
        lines.append("## kalder throughput on the largest dictionary")
        lines.append("")
        lines.append(f"{t['words']} words; lookup of {t['queries']} words, "
                     "half of them in the dictionary.")
        lines.append("")
        lines.append("| command | median ms | words a second | baseline | "
                     "against baseline |")
        lines.append("|---|---:|---:|---|---:|")
        times = t["times"]
        rows = [("kalder build", "sort -u", t["words"]),
                ("kalder list", "sort -u", t["words"]),
                ("kalder check", "sort -u", t["words"]),
                ("kalder lookup", "grep -x", t["queries"]),
                ("sort -u", None, t["words"]),
                ("grep -x", None, t["queries"])]
        for name, base, count in rows:
            tm = times[name]["median"]
            against = (f"{ratio(tm, times[base]['median'])}x the time"
                       if base else "")
            lines.append(f"| {name} | {ms(tm)} | {count / tm:,.0f} | "
                         f"{base or ''} | {against} |")
        lines.append("")

    if "memory" in results:
        mem = results["memory"]
        triv = max(mem["trivial"])
        lines.append("## Peak memory")
        lines.append("")
        lines.append("Largest maximum resident set size of 10 runs "
                     "(/usr/bin/time -f %M), KiB.")
        lines.append("")
        lines.append("| program | peak KiB | above the trivial program |")
        lines.append("|---|---:|---:|")
        lines.append(f"| trivial C++ program | {triv} | 0 |")
        for k, v in mem.items():
            if k == "trivial":
                continue
            lines.append(f"| dorvant, {k} | {max(v)} | {max(v) - triv} |")
        lines.append("")

    if "instructions" in results:
        ins = results["instructions"]
        lines.append("## Instructions of a run (callgrind)")
        lines.append("")
        lines.append("Instructions executed in the program (not in the "
                     "kernel), thousands. backup: make_backup; merge: "
                     "merge_pass; copy: copy_stream after the merge; other: "
                     "the rest (start, list, header, exit).")
        lines.append("")
        lines.append("| dictionary | list | words | blocks touched | "
                     "bytes of touched blocks | total k | backup k | "
                     "merge k | copy k | other k | merge per touched "
                     "block |")
        lines.append("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
                     "---:|")
        for k, c in ins.items():
            other = c["total"] - c["backup"] - c["merge"] - c["copy"]
            per = c["merge"] / c["blocks_touched"]
            dname, lname = k.split(" ", 1)
            lines.append(
                f"| {dname} | {lname} | {c['words']} | "
                f"{c['blocks_touched']} | {c['bytes_touched']} | "
                f"{c['total'] / 1000:,.0f} | {c['backup'] / 1000:,.1f} | "
                f"{c['merge'] / 1000:,.0f} | {c['copy'] / 1000:,.1f} | "
                f"{other / 1000:,.0f} | {per:,.0f} |")
        lines.append("")

    for key in [k for k in results if k.startswith("blocksize")]:
        sweep = results[key]
        list_name = key.split(" ", 1)[1] if " " in key else "largest"
        lines.append(f"## Block size: the {list_name} word list")
        lines.append("")
        if "words" in sweep:
            lines.append(f"{sweep['words']} words; the smallest block size "
                         f"at which they fit 600 blocks: "
                         f"{sweep['smallest']}.")
            lines.append("")
        lines.append("The word list built at several block sizes. "
                     "Room: what a block may still grow before it reaches "
                     "15000 bytes. Times: median ms; instructions: "
                     "merge_pass, thousands.")
        lines.append("")
        lines.append("| block size | blocks | bytes | median block | "
                     "95th percentile block | largest block | "
                     "room: median block | room: 95th percentile | "
                     "room: largest | run 1 / floor | "
                     "run 500 / floor | run 500-one-block / floor | "
                     "run 1 / one-process floor | "
                     "run 500 / one-process floor | "
                     "run 500-one-block / one-process floor | "
                     "merge k, 1 | merge k, 500 | merge k, 500-one-block |")
        lines.append("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
                     "---:|---:|---:|---:|---:|---:|---:|---:|")
        for bb, e in sweep.items():
            if not isinstance(e, dict):
                continue
            if "error" in e:
                lines.append(f"| {bb} | {e['error']} ||||||||||||||||")
                continue
            t = e["times"]
            fl = t["floor"]["median"]
            f1 = t.get("floor, one process", {}).get("median")

            def against_one(name):
                return ratio(t[name]["median"], f1) if f1 else "-"

            lines.append(
                f"| {bb} | {e['blocks']} | {e['bytes']} | "
                f"{e['median_block']} | {e['p95_block']} | "
                f"{e['largest_block']} | "
                f"{MAX_BLOCK_BYTES - e['median_block']} | "
                f"{MAX_BLOCK_BYTES - e['p95_block']} | "
                f"{e['room_largest']} | "
                f"{ratio(t['run 1']['median'], fl)} | "
                f"{ratio(t['run 500']['median'], fl)} | "
                f"{ratio(t['run 500-one-block']['median'], fl)} | "
                f"{against_one('run 1')} | {against_one('run 500')} | "
                f"{against_one('run 500-one-block')} | "
                f"{e['ir 1']['merge'] / 1000:,.0f} | "
                f"{e['ir 500']['merge'] / 1000:,.0f} | "
                f"{e['ir 500-one-block']['merge'] / 1000:,.0f} |")
        lines.append("")
    path_md.write_text("\n".join(lines) + "\n")


def plot(results, sizes, work, png):
    if "floor" not in results:
        return
    data = work / "plot.dat"
    rows = []
    for s in sizes:
        r = results["floor"].get(s.name)
        if not r:
            continue
        rows.append(" ".join(str(x) for x in (
            s.header.size / 1024, r["floor"]["median"] * 1000,
            r["run 1"]["median"] * 1000, r["run 500"]["median"] * 1000,
            r["rebuild 1"]["median"] * 1000,
            r["rebuild 500"]["median"] * 1000,
            r["floor, one process"]["median"] * 1000,
            r.get("floor, one process, copies in the kernel",
                  r["floor, one process"])["median"] * 1000)))
    data.write_text("\n".join(rows) + "\n")
    script = f"""
set terminal pngcairo size 900,600 font ",11"
set output '{png}'
set title 'Update of a dictionary: time against dictionary size (median)'
set xlabel 'dictionary size (KiB)'
set ylabel 'wall time (ms), log scale'
set logscale y
set key top left
set grid
plot '{data}' using 1:6 with linespoints lw 2 pt 7 title 'full rebuild, 500 records', \\
     '{data}' using 1:5 with linespoints lw 2 pt 6 title 'full rebuild, 1 record', \\
     '{data}' using 1:4 with linespoints lw 2 pt 5 title 'dorvant run, 500 records', \\
     '{data}' using 1:3 with linespoints lw 2 pt 4 title 'dorvant run, 1 record', \\
     '{data}' using 1:2 with linespoints lw 2 pt 9 dt 2 title 'floor: two flushed copies (cp, sync)', \\
     '{data}' using 1:7 with linespoints lw 2 pt 8 dt 3 title 'floor: the same copies in one process', \\
     '{data}' using 1:8 with linespoints lw 2 pt 10 dt 4 title 'floor: one process, copies in the kernel'
"""
    sh(["gnuplot"], input=script, text=True)


def machine_facts(args):
    cpu = "unknown CPU"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    mem = 0
    try:
        for line in open("/proc/meminfo"):
            if line.startswith("MemTotal"):
                mem = round(int(line.split()[1]) / 1024 / 1024)
    except OSError:
        pass
    fs = subprocess.run(["df", "-T", str(args.work)], capture_output=True,
                        text=True).stdout.splitlines()[-1].split()
    commit = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short",
                             "HEAD"], capture_output=True,
                            text=True).stdout.strip()
    return {"date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            "cpu": cpu, "cores": os.cpu_count(), "memory_gib": mem,
            "filesystem": f"{fs[1]} on {fs[0]}" if len(fs) > 1 else "?",
            "system": f"{platform.system()} {platform.release()}",
            "commit": commit}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--work", type=Path,
                        default=Path("/tmp/dorvant-bench"))
    parser.add_argument("--build-dir", type=Path,
                        default=REPO / "build-bench")
    parser.add_argument("--prof-dir", type=Path,
                        default=REPO / "build-bench-prof")
    parser.add_argument("--no-build", action="store_true",
                        help="use the programs already built")
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--only", action="append",
                        choices=["floor", "pieces", "tools", "memory",
                                 "instructions", "blocksize", "candidate",
                                 "same"])
    parser.add_argument("--candidate", type=Path,
                        help="another dorvant binary to time beside this "
                             "build's (part candidate)")
    parser.add_argument("--results", type=Path,
                        default=REPO / "bench" / "results")
    parser.add_argument("--plot", type=Path,
                        default=REPO / "docs" / "run_time.png")
    args = parser.parse_args()
    if args.quick:
        args.runs, args.warmup = 10, 2
    parts = args.only or ["floor", "pieces", "tools", "memory",
                          "instructions", "blocksize"]
    if args.candidate and "candidate" not in parts:
        parts.append("candidate")
    check_needs(parts)
    args.work.mkdir(parents=True, exist_ok=True)
    if not args.no_build:
        build(args.build_dir, "Release")
        build(args.prof_dir, "RelWithDebInfo")
    dorvant = args.build_dir / "dorvant"
    kalder = args.build_dir / "kalder"
    prof_dorvant = args.prof_dir / "dorvant"

    sizes = make_dictionaries(args, kalder, args.work)
    make_lists(sizes, args.work)
    results = {}
    previous = args.results / "latest.json"
    if args.only and previous.exists():
        # A run of some parts keeps the results of the others.
        results = json.loads(previous.read_text())
    results["machine"] = machine_facts(args)
    verify(args, sizes, dorvant, kalder, args.work)
    results["machine"]["merge"] = all(l["merged"] for s in sizes
                                      for l in s.lists.values())
    results["inputs"] = {
        s.name: {"words": len(s.words), "bytes": s.header.size,
                 "blocks": s.header.blocks, "block_bytes": s.block_bytes,
                 "source": s.source,
                 "lists": {n: {k: v for k, v in l.items()
                               if not k.endswith("_file")}
                           for n, l in s.lists.items()}}
        for s in sizes}
    if "floor" in parts:
        part_floor(args, sizes, dorvant, kalder, args.work, results)
    if "same" in parts:
        if not args.candidate:
            sys.exit("bench: part same needs --candidate")
        same_results(sizes, dorvant, args.candidate.resolve(), args.work)
    if "candidate" in parts:
        part_candidate(args, sizes, dorvant, kalder, args.work, results)
    if "pieces" in parts:
        part_pieces(args, sizes, dorvant, kalder, args.work, results)
    if "tools" in parts:
        part_tools(args, sizes, dorvant, kalder, args.work, results)
    if "memory" in parts:
        part_memory(args, sizes, dorvant, kalder, args.work, results)
    if "instructions" in parts:
        part_instructions(args, sizes, prof_dorvant, kalder, args.work,
                          results)
    if "blocksize" in parts:
        part_blocksize(args, sizes, dorvant, kalder, args.work, results,
                       prof_dorvant)
    args.results.mkdir(parents=True, exist_ok=True)
    (args.results / "latest.json").write_text(
        json.dumps(results, indent=1, default=str) + "\n")
    if "floor" in parts:
        plot(results, sizes, args.work, args.plot)
    report(results, sizes, args.results / "latest.md", args.plot)
    log(f"bench: results in {args.results / 'latest.md'}")


if __name__ == "__main__":
    main()
