"""Reads back everything a battle and a league wrote, the way a parser of
each kind does, and says what does not hold: every SVG parses as XML, every
page parses as HTML with no element that its text could have made, every
JSON file parses (as strict UTF-8) and holds the names the robots gave.

    python3 outputs_check.py BATTLE_DIR LEAGUE_DIR EXPECTED_JSON

EXPECTED_JSON: [{"name": ..., "colour": ...}, ...] for the battle's robots,
in order; the league has the same robots. Prints "ok" or the faults."""
import glob
import html.parser
import json
import os
import sys
import xml.etree.ElementTree as ElementTree

battle, league, expected_path = sys.argv[1:4]
expected = json.load(open(expected_path, encoding="utf-8"))
faults = []

SVG_TAGS = {"svg", "rect", "circle", "polyline", "polygon", "line", "text", "title", "g"}
PAGE_TAGS = {"html", "head", "meta", "title", "style", "body", "h1", "p", "a", "table", "tr",
             "th", "td", "script", "div", "span", "canvas", "button", "input", "label",
             "select", "option", "tbody", "thead", "pre", "code", "br", "b", "small",
             "section", "header", "footer", "main", "ul", "li", "strong", "em", "output"}


def check_svg(path):
    try:
        tree = ElementTree.parse(path)
    except ElementTree.ParseError as error:
        faults.append(f"{path}: not XML: {error}")
        return
    tags = {element.tag.split("}")[-1] for element in tree.iter()}
    if tags - SVG_TAGS:
        faults.append(f"{path}: elements that a picture does not draw: {sorted(tags - SVG_TAGS)}")


class Tags(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags = []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        for name, _ in attrs:
            if name.startswith("on"):
                faults.append(f"an element with a handler: <{tag} {name}>")


def check_page(path, scripts):
    parser = Tags()
    parser.feed(open(path, encoding="utf-8").read())
    parser.close()
    if set(parser.tags) - PAGE_TAGS:
        faults.append(f"{path}: elements it does not make: {sorted(set(parser.tags) - PAGE_TAGS)}")
    if parser.tags.count("script") != scripts:
        faults.append(f"{path}: {parser.tags.count('script')} script elements, not {scripts}")


def check_names(where, robots):
    names = [robot["name"] for robot in robots]
    colours = [robot["colour"] for robot in robots]
    if names != [robot["name"] for robot in expected]:
        faults.append(f"{where}: names {names!r}")
    if colours != [robot["colour"] for robot in expected]:
        faults.append(f"{where}: colours {colours!r}")


def strict_json(path):
    with open(path, "rb") as file:
        return file.read().decode("utf-8", "strict")


check_svg(os.path.join(battle, "battle.svg"))
check_svg(os.path.join(league, "league.svg"))
check_page(os.path.join(battle, "replay.html"), 2)
check_page(os.path.join(league, "index.html"), 0)
check_names("result.json", json.loads(strict_json(os.path.join(battle, "result.json")))["robots"])
for line in strict_json(os.path.join(league, "results.jsonl")).splitlines():
    check_names("results.jsonl", json.loads(line)["robots"])
for folder in sorted(glob.glob(os.path.join(league, "battles", "*"))):
    check_svg(os.path.join(folder, "battle.svg"))
    check_page(os.path.join(folder, "replay.html"), 2)
summary = open(os.path.join(battle, "summary.txt"), "rb").read()
if any(byte < 0x20 and byte != 0x0A for byte in summary):
    faults.append("summary.txt: control bytes in a table")
try:
    summary.decode("utf-8", "strict")
except UnicodeDecodeError as error:
    faults.append(f"summary.txt: not UTF-8: {error}")
print("\n".join(faults) if faults else "ok")
