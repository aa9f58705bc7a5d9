#!/usr/bin/env python3
"""Reads an HTML page and checks that it is well formed: a doctype first, every element closed
in the order it was opened (void elements aside), no character reference that does not resolve,
no script and nothing that loads from elsewhere. Prints a JSON object: the count of each element
and the page's text (also into the file a second argument names, as UTF-8); exits 1 with the faults on standard error."""
import html.parser
import json
import sys

VOID = {"meta", "br", "hr", "img", "input", "link", "col", "area", "base", "wbr", "source"}
SVG_LEAVES = {"rect", "line", "polyline", "path", "circle"}
LOADING = {"src", "href", "srcset", "action", "data", "poster", "xlink:href"}


class Checker(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.stack, self.faults, self.counts, self.text = [], [], {}, []
        self.doctype = False
        self.started = False

    def handle_decl(self, decl):
        if decl.lower() == "doctype html" and not self.started:
            self.doctype = True

    def handle_starttag(self, tag, attrs):
        self.started = True
        self.counts[tag] = self.counts.get(tag, 0) + 1
        if tag == "script" or tag in ("iframe", "object", "embed", "link", "img"):
            self.faults.append("element <%s>" % tag)
        for name, value in attrs:
            if name in LOADING or name.startswith("on"):
                self.faults.append("attribute %s=%r on <%s>" % (name, value, tag))
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        if tag not in VOID and tag not in SVG_LEAVES:
            self.faults.append("<%s/> is no void element" % tag)
        self.counts[tag] = self.counts.get(tag, 0) + 1
        for name, value in attrs:
            if name in LOADING or name.startswith("on"):
                self.faults.append("attribute %s=%r on <%s>" % (name, value, tag))

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.faults.append("</%s> closes <%s>" % (tag, self.stack[-1] if self.stack else ""))
        else:
            self.stack.pop()

    def handle_data(self, data):
        if "<" in data or ">" in data:
            self.faults.append("a bare < or > in the text: %r" % data[:40])
        if self.stack and self.stack[-1] == "style":
            return
        self.text.append(data)

    def handle_entityref(self, name):
        if name not in ("amp", "lt", "gt", "quot"):
            self.faults.append("&%s;" % name)
        self.text.append(html.unescape("&%s;" % name))

    def handle_charref(self, name):
        self.text.append(html.unescape("&#%s;" % name))


def main():
    raw = open(sys.argv[1], "rb").read()
    try:
        page = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        print("not UTF-8: %s" % e, file=sys.stderr)
        return 1
    checker = Checker()
    checker.feed(page)
    checker.close()
    if not checker.doctype:
        checker.faults.append("no <!DOCTYPE html> first")
    if checker.stack:
        checker.faults.append("left open: %s" % checker.stack)
    json.dump({"counts": checker.counts, "text": "".join(checker.text)}, sys.stdout)
    if len(sys.argv) > 2:  # the page's text as it reads, UTF-8
        open(sys.argv[2], "w", encoding="utf-8").write("".join(checker.text))
    if checker.faults:
        print("\n".join(checker.faults), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
