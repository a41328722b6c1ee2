#!/usr/bin/env python3
"""What surrounds each keyword, by brute force, for the tests.

Every document of the source folders given (one file one document, UTF-8)
is normalised (NFKC, then lower case) and cut into words by the `mecab`
command with UniDic, line by line, as the service's words pass cuts them;
then every occurrence of each keyword (whole words for letters and digits,
each after the one before) is read with what follows and precedes it and
the words near it. Prints JSON: per keyword, per source.

usage: around_reference.py KEYWORDS.json SOURCE_FOLDER...
"""
import bisect
import json
import math
import os
import subprocess
import sys
import unicodedata

UNIDIC = "/var/lib/mecab/dic/unidic"
BY_CHARACTER = ("CJK", "HIRAGANA", "KATAKANA", "HANGUL", "YI ", "BOPOMOFO", "IDEOGRAPHIC")


def word_class(c):
    if c.isascii():
        if c.isalpha():
            return "letter"
        return "digit" if c.isdigit() else None
    if unicodedata.category(c) == "Nd":
        return "digit"
    if c.isalpha() and not unicodedata.name(c, "").startswith(BY_CHARACTER):
        return "letter"
    return None


def cuts_a_word(text, at, end):
    first = word_class(text[at])
    if first and at > 0 and word_class(text[at - 1]) == first:
        return True
    last = word_class(text[end - 1])
    return bool(last and end < len(text) and word_class(text[end]) == last)


def normalised(text):
    return unicodedata.normalize("NFKC", text).lower()


def cut(documents):
    """Each document as (words, gaps, lemmas): the mecab command over its
    lines; a word the dictionary does not know is its own lemma."""
    lines = []
    for text in documents:
        lines.extend(line for line in text.split("\n") if line)
    out = subprocess.run(
        ["mecab", "-d", UNIDIC, "-r", "/dev/null", "-O", "", "-b", str(1 << 20),
         "-F", "%m\t%M\t%f[7]\n", "-U", "%m\t%M\t%m\n", "-E", "EOS\n"],
        input="".join(line + "\n" for line in lines), capture_output=True, text=True, check=True).stdout
    sentences = [[]]
    for row in out.split("\n")[:-1]:
        if row == "EOS":
            sentences.append([])
        else:
            surface, spaced, lemma = row.split("\t", 2)
            sentences[-1].append((surface, spaced != surface, lemma or surface))
    sentences.pop()
    assert len(sentences) == len(lines), (len(sentences), len(lines))
    cut_documents = []
    at = 0
    for text in documents:
        words, gaps, lemmas = [], [], []
        for line in text.split("\n"):
            if not line:
                continue
            for i, (surface, gap, lemma) in enumerate(sentences[at]):
                words.append(surface)
                gaps.append(gap or i == 0)
                lemmas.append(lemma)
            at += 1
        cut_documents.append((words, gaps, lemmas))
    return cut_documents


def read_sources(folders):
    """The documents of each folder as (source, normalised text), and each
    one cut."""
    documents = []
    for s, folder in enumerate(folders):
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                documents.append((s, normalised(f.read())))
    return documents, cut([text for _, text in documents])


def main():
    keywords = json.load(open(sys.argv[1], encoding="utf-8"))
    folders = sys.argv[2:]
    documents, cut_documents = read_sources(folders)
    sources = len(folders)
    totals = [0] * sources
    corpus = {}
    for (s, _), (words, _, _) in zip(documents, cut_documents):
        totals[s] += len(words)
        for w in words:
            corpus.setdefault(w, [0] * sources)[s] += 1

    def tally(table, key, s):
        table.setdefault(key, [0] * sources)[s] += 1

    answer = {"words": totals, "keywords": {}}
    for keyword in keywords:
        form = normalised(keyword)
        found = {"occurrences": [0] * sources, "words": {}, "chars": {}, "collocates": {}}
        lists = {("words", n): ({}, {}) for n in (1, 2, 3)}
        lists.update({("chars", n): ({}, {}) for n in (1, 2, 3, 4)})
        together = {}
        for (s, _), (words, gaps, _) in zip(documents, cut_documents):
            text, starts, ends = "", [], []
            for i, w in enumerate(words):
                if gaps[i] and i > 0:
                    text += " "
                starts.append(len(text))
                text += w
                ends.append(len(text))
            at = text.find(form)
            while at >= 0:
                end = at + len(form)
                if cuts_a_word(text, at, end):
                    at = text.find(form, at + 1)
                    continue
                found["occurrences"][s] += 1
                first = bisect.bisect_right(starts, at) - 1
                last = bisect.bisect_right(starts, end - 1) - 1
                for n in (1, 2, 3):
                    after = ([text[end:ends[last]]] if end < ends[last] else []) + words[last + 1:]
                    if len(after) >= n:
                        tally(lists[("words", n)][0], " ".join(after[:n]), s)
                    before = words[:first] + ([text[starts[first]:at]] if at > starts[first] else [])
                    if len(before) >= n:
                        tally(lists[("words", n)][1], " ".join(before[len(before) - n:]), s)
                for n in (1, 2, 3, 4):
                    if end + n <= len(text):
                        tally(lists[("chars", n)][0], text[end:end + n], s)
                    if at - n >= 0:
                        tally(lists[("chars", n)][1], text[at - n:at], s)
                for k in range(1, 6):
                    if last + k < len(words):
                        tally(together, words[last + k], s)
                    if first - k >= 0:
                        tally(together, words[first - k], s)
                at = text.find(form, end)
        for (unit, n), (following, preceding) in lists.items():
            found[unit][str(n)] = {"following": following, "preceding": preceding}
        fx = sum(found["occurrences"])
        n_words = sum(totals)
        for w, counts in together.items():
            fxy, fy = sum(counts), sum(corpus[w])
            found["collocates"][w] = {
                "together": counts, "corpus": corpus[w],
                "logdice": 14 + math.log2(2 * fxy / (fx + fy)),
                "mi": math.log2(fxy * n_words / (fx * fy))}
        answer["keywords"][keyword] = found
    json.dump(answer, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
