#!/usr/bin/python3
"""The words a reader sees of wikitext, from another parser's tree.

Reads a JSON list of wikitexts on standard input and writes the JSON list of
their texts: each parsed by mwparserfromhell, and its tree walked under the
rules HitTally's reader follows (which templates show words comes from the
same table, given as the first argument). The reader's own text is compared
with this one word by word, so spacing need not agree; the words must.
"""

import html
import json
import re
import sys

import mwparserfromhell
from mwparserfromhell.nodes import (Argument, Comment, ExternalLink, Heading, HTMLEntity, Tag, Template, Text,
                                    Wikilink)

HIDDEN_ELEMENTS = {
    "ref", "math", "timeline", "score", "templatedata", "graph", "mapframe", "chem", "ce", "imagemap", "hiero",
    "inputbox", "syntaxhighlight", "source", "references", "categorytree", "style", "script", "templatestyles"
}
HIDDEN_NAMESPACES = {"file", "image", "media", "category", "ファイル", "画像", "メディア", "カテゴリ"}
SPACED_TAGS = {"br", "p", "div", "li"}
GALLERY_OPTIONS = ("alt=", "link=", "page=", "lang=", "class=", "thumbtime=")
BEHAVIOUR_SWITCH = re.compile(r"__[^\s_!-/:-@\[-^`{-~]+__")


def canonical(name):
    """A template's name as the wiki files it."""
    name = re.sub(r"[ _\t\r\n]+", " ", name).strip()
    for prefix in ("template:", "テンプレート:", "Template:"):
        if name.startswith(prefix):
            name = name[len(prefix):].strip()
            break
    return name[:1].upper() + name[1:]


class Rules:
    """The table of templates that show words, read on its own terms."""

    def __init__(self, path):
        self.exact = {}
        self.prefixes = []
        with open(path, encoding="utf-8") as table:
            for line in table:
                line = line.rstrip("\r\n")
                if not line.strip() or line.startswith("#"):
                    continue
                name, shows = line.split("\t", 1)
                if name.endswith("*"):
                    self.prefixes.append((canonical(name[:-1]), shows))
                else:
                    self.exact[canonical(name)] = shows

    def find(self, name):
        name = canonical(name)
        if name in self.exact:
            return self.exact[name]
        for prefix, shows in self.prefixes:
            if name.startswith(prefix) and len(name) > len(prefix):
                return shows
        return None


def render(shows, arguments):
    """What a row's "shows" makes of arguments (a dict of name to text)."""
    def given(names):
        return next((arguments[name] for name in names if arguments.get(name)), None)

    def pieces(index):
        """The text from index to the end or to the group's ']', whether
        every argument in it was given, and where it stopped."""
        out, complete = [], True
        while index < len(shows) and shows[index] != "]":
            c = shows[index]
            if c == "[":
                text, inner_complete, index = pieces(index + 1)
                index += 1
                if inner_complete:
                    out.append(text)
            elif shows.startswith("$「」", index):
                numbered = sorted((int(k), v) for k, v in arguments.items() if k.isdigit())
                targets = []
                for number, value in numbered:
                    if value.strip(" \t\n"):
                        label = arguments.get("l%d" % number, "").strip(" \t\n")
                        targets.append(label or value.strip(" \t\n"))
                if len(targets) == 2:
                    out.append("「%s」および「%s」" % tuple(targets))
                else:
                    out.append("、".join("「%s」" % t for t in targets[:-1]) +
                               ("、および" if targets[:-1] else "") + ("「%s」" % targets[-1] if targets else ""))
                complete = complete and bool(targets)
                index += 3
            elif c == "$" and shows[index + 1] == "*":
                numbered = sorted((int(k), v) for k, v in arguments.items() if k.isdigit())
                out.append("".join(v for _, v in numbered))
                index += 2
            elif c == "$":
                if shows[index + 1].isdigit():
                    names, index = [shows[index + 1]], index + 2
                else:
                    close = shows.index("}", index)
                    names, index = [n.strip() for n in shows[index + 2:close].split("|")], close + 1
                value = given(names)
                complete = complete and value is not None
                out.append(value or "")
            else:
                out.append(c)
                index += 1
        return "".join(out), complete, index

    return pieces(0)[0]


class Walker:
    def __init__(self, rules):
        self.rules = rules

    def text(self, wikicode):
        return "".join(self.node(node) for node in wikicode.nodes)

    def node(self, node):
        if isinstance(node, Text):
            return BEHAVIOUR_SWITCH.sub("", node.value)
        if isinstance(node, (Comment, Argument)):
            return ""
        if isinstance(node, HTMLEntity):
            return " " if node.normalize() in ("\xa0", "\u2002", "\u2003", "\u2009") else node.normalize()
        if isinstance(node, Heading):
            return self.text(node.title).strip()
        if isinstance(node, Template):
            return self.template(node)
        if isinstance(node, Wikilink):
            return self.wikilink(node)
        if isinstance(node, ExternalLink):
            if not node.brackets:
                return str(node.url)
            return self.text(node.title) if node.title is not None else ""
        if isinstance(node, Tag):
            return self.tag(node)
        raise ValueError("a node of a kind not walked: " + type(node).__name__)

    def template(self, node):
        shows = self.rules.find(str(node.name))
        if shows is None:
            return ""
        arguments = {}
        for parameter in node.params:
            value = self.text(parameter.value)
            if parameter.showkey:
                value = value.strip(" \t\r\n")
            arguments[str(parameter.name).strip()] = value
        return render(shows, arguments)

    def wikilink(self, node):
        target = str(node.title).lstrip(" _")
        if target.startswith(":"):
            shown = target[1:]
        else:
            prefix = target.split(":", 1)[0].rstrip(" _").lower() if ":" in target else None
            if prefix is not None and (prefix in HIDDEN_NAMESPACES or re.fullmatch(r"[a-z]{2,3}(-[a-z-]*)?", prefix)):
                return ""
            shown = str(node.title)
        if node.text is not None and str(node.text) != "":
            return self.text(node.text)
        return shown

    def tag(self, node):
        name = str(node.tag).lower()
        if node.wiki_markup in ("''", "'''"):
            return self.text(node.contents)
        if node.wiki_markup in ("*", "#", ":", ";", "----"):
            return ""
        if name == "table":
            return "\n" + self.text(node.contents) + "\n"
        if name == "tr":
            return "\n" + self.text(node.contents)
        if name in ("td", "th"):
            return " " + self.text(node.contents) + " "
        if name in HIDDEN_ELEMENTS:
            return ""
        if name in ("nowiki", "pre"):
            return self.literal(str(node.contents)) if node.contents is not None else ""
        if name == "gallery":
            return " " + " ".join(self.gallery_caption(line) for line in str(node.contents or "").split("\n")) + " "
        inner = self.text(node.contents) if node.contents is not None and not node.self_closing else ""
        return (" " if name in SPACED_TAGS else "") + inner

    @staticmethod
    def literal(text):
        """Text as written; only character references stand for their
        characters."""
        return re.sub(r"&(#[xX][0-9a-fA-F]+|#[0-9]+|[a-zA-Z][a-zA-Z0-9]*);", lambda m: html.unescape(m.group(0)), text)

    def gallery_caption(self, line):
        parts = [part.strip() for part in split_top_level(line)[1:]]
        captions = [part for part in parts if part and not part.lower().startswith(GALLERY_OPTIONS) and
                    not re.fullmatch(r"[0-9x]+px", part)]
        return self.text(mwparserfromhell.parse(captions[-1])) if captions else ""


def split_top_level(line):
    """A line split at each '|' outside links and templates."""
    parts, depth, start, index = [], 0, 0, 0
    while index < len(line):
        pair = line[index:index + 2]
        if pair in ("[[", "{{"):
            depth += 1
            index += 2
        elif depth and pair in ("]]", "}}"):
            depth -= 1
            index += 2
        elif not depth and line[index] == "|":
            parts.append(line[start:index])
            start = index = index + 1
        else:
            index += 1
    parts.append(line[start:])
    return parts


def main():
    walker = Walker(Rules(sys.argv[1]))
    texts = json.load(sys.stdin)
    json.dump([walker.text(mwparserfromhell.parse(text)) for text in texts], sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
