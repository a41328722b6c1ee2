#!/usr/bin/env python3
"""Counts by lemma, by brute force, for the tests.

Every document of the source folders given (one file one document, UTF-8)
is normalised and cut into words with their lemmas by the `mecab` command
with UniDic, as the service's words pass cuts them (see around_reference);
each term of each keyword is cut the same way into its lemmas. A document
holds a term where its lemmas stand in a row (no whitespace between the
words); it counts when it holds every term. A term's occurrences are
counted left to right, each after the one before. A keyword with a term of
no kana or kanji is not counted by lemma (null).

Prints JSON: per keyword, its lemmas, documents and occurrences per source
(occurrences for one term only) and the forms found with their counts.

usage: lemma_reference.py KEYWORDS.json SOURCE_FOLDER...
"""
import json
import os
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from around_reference import cut, normalised, read_sources  # noqa: E402


def has_japanese(term):
    return any(unicodedata.name(c, "").startswith(("CJK", "HIRAGANA", "KATAKANA")) or c in "ー々〆〇"
               for c in term)


def places(words, gaps, lemmas, wanted):
    """The forms of each place the lemmas wanted stand in a row."""
    found, i, k = [], 0, len(wanted)
    while i + k <= len(lemmas):
        if lemmas[i:i + k] == wanted and not any(gaps[i + 1:i + k]):
            found.append("".join(words[i:i + k]))
            i += k
        else:
            i += 1
    return found


def main():
    keywords = json.load(open(sys.argv[1], encoding="utf-8"))
    folders = sys.argv[2:]
    documents, cut_documents = read_sources(folders)
    terms = sorted({normalised(t) for k in keywords for t in k.split()})
    term_lemmas = {t: lemmas for t, (_, _, lemmas) in zip(terms, cut(terms))}
    sources = len(folders)
    answer = {}
    for keyword in keywords:
        split = [normalised(t) for t in keyword.split()]
        if not split or not all(has_japanese(t) for t in split):
            answer[keyword] = None
            continue
        found = {"lemmas": [term_lemmas[t] for t in split], "documents": [0] * sources,
                 "occurrences": [0] * sources if len(split) == 1 else None, "forms": {}}
        for (s, _), (words, gaps, lemmas) in zip(documents, cut_documents):
            each = [places(words, gaps, lemmas, term_lemmas[t]) for t in split]
            if all(each):
                found["documents"][s] += 1
            if len(split) == 1:
                found["occurrences"][s] += len(each[0])
                for form in each[0]:
                    found["forms"][form] = found["forms"].get(form, 0) + 1
        answer[keyword] = found
    json.dump(answer, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
