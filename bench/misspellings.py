#!/usr/bin/env python3
"""Misspellings made by rules of typing and spelling mistakes.

Each rule takes a word and gives a misspelling of it or None. A word is
misspelt by one rule chosen at random (two rules for a share of them),
and a misspelling that is itself a word of the dictionary is thrown away:
a spelling checker could not know it was meant otherwise.

Usage: misspellings.py WORDS DICTIONARY_WORDS COUNT SEED > pairs.tsv
prints "misspelling<TAB>meant" lines.
"""
import random
import sys

ROWS = ["qwertyuiop", "asdfghjkl", "zxcvbnm"]
SHIFT = [0, 1, 3]
PLACE = {c: (r, 4 * i + SHIFT[r]) for r, row in enumerate(ROWS) for i, c in enumerate(row)}


def neighbours(c):
    if c not in PLACE:
        return []
    r, x = PLACE[c]
    out = []
    for d, (rr, xx) in PLACE.items():
        if d == c:
            continue
        if (rr == r and abs(xx - x) == 4) or (abs(rr - r) == 1 and abs(xx - x) <= 3):
            out.append(d)
    return out


VOWELS = "aeiou"


def letter_positions(word):
    return [i for i, c in enumerate(word) if c.isalpha()]


def typo_neighbour(word, rng):
    i = rng.choice(letter_positions(word))
    near = neighbours(word[i])
    return word[:i] + rng.choice(near) + word[i + 1:] if near else None


def typo_drop(word, rng):
    if len(word) < 3:
        return None
    i = rng.randrange(len(word))
    return word[:i] + word[i + 1:]


def typo_extra(word, rng):
    i = rng.randrange(len(word))
    near = neighbours(word[i])
    if not near:
        return None
    return word[:i + 1] + rng.choice(near) + word[i + 1:]


def typo_swap(word, rng):
    if len(word) < 2:
        return None
    i = rng.randrange(len(word) - 1)
    if word[i] == word[i + 1]:
        return None
    return word[:i] + word[i + 1] + word[i] + word[i + 2:]


def typo_double(word, rng):
    i = rng.choice(letter_positions(word))
    return word[:i] + word[i] + word[i:]


def spell_single(word, rng):
    doubles = [i for i in range(len(word) - 1) if word[i] == word[i + 1]]
    if not doubles:
        return None
    i = rng.choice(doubles)
    return word[:i] + word[i + 1:]


def spell_vowel(word, rng):
    places = [i for i, c in enumerate(word) if c in VOWELS and i > 0]
    if not places:
        return None
    i = rng.choice(places)
    return word[:i] + rng.choice([v for v in VOWELS if v != word[i]]) + word[i + 1:]


SOUND_ALIKE = [
    ("ence", "ance"), ("ance", "ence"), ("ent", "ant"), ("ant", "ent"),
    ("ible", "able"), ("able", "ible"), ("ie", "ei"), ("ei", "ie"),
    ("ph", "f"), ("f", "ph"), ("c", "k"), ("k", "c"), ("c", "s"), ("s", "c"),
    ("tion", "sion"), ("sion", "tion"), ("er", "or"), ("or", "er"),
    ("ar", "er"), ("ous", "us"), ("ise", "ize"), ("ize", "ise"),
    ("ck", "k"), ("x", "cks"), ("qu", "kw"), ("ght", "t"), ("y", "ie"),
    ("ly", "ley"), ("ful", "full"), ("ss", "s"), ("s", "ss"),
]


def spell_sound(word, rng):
    options = [(a, b) for a, b in SOUND_ALIKE if a in word[1:]]
    if not options:
        return None
    a, b = rng.choice(options)
    places = [i for i in range(1, len(word)) if word.startswith(a, i)]
    i = rng.choice(places)
    return word[:i] + b + word[i + len(a):]


SILENT = "hekbwgut"


def spell_silent(word, rng):
    places = [i for i, c in enumerate(word) if c in SILENT and i > 0]
    if not places:
        return None
    i = rng.choice(places)
    return word[:i] + word[i + 1:]


RULES = [typo_neighbour, typo_drop, typo_extra, typo_swap, typo_double,
         spell_single, spell_vowel, spell_sound, spell_silent]


def misspell(word, rng, known):
    for _ in range(20):
        rules = rng.sample(RULES, 2) if rng.random() < 0.2 else [rng.choice(RULES)]
        text = word
        for rule in rules:
            text = rule(text, rng) if text else None
            if text is None:
                break
        if text and text != word and text not in known and text.lower() not in known:
            return text
    return None


def make(words, known, count, seed):
    rng = random.Random(seed)
    chosen = rng.sample(words, min(len(words), count * 2))
    pairs = []
    for word in chosen:
        wrong = misspell(word, rng, known)
        if wrong:
            pairs.append((wrong, word))
        if len(pairs) == count:
            break
    return pairs


def main():
    words_path, dictionary_path, count, seed = sys.argv[1:5]
    words = [w.strip() for w in open(words_path, encoding="utf-8") if len(w.strip()) >= 3]
    known = {w.strip() for w in open(dictionary_path, encoding="utf-8")}
    for wrong, meant in make(words, known, int(count), int(seed)):
        print(f"{wrong}\t{meant}")


if __name__ == "__main__":
    main()
