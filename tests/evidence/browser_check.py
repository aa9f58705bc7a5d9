#!/usr/bin/env python3
"""Opens a report page in headless Chromium with the network off (a network namespace of its
own, `unshare -n`) and says what the browser made of it, a line each:
  elements TAG N      the rendered DOM's count of each element (--dump-dom)
  text                the DOM's text follows on the lines after "text" up to "end"
  request URL         a request the page made (the browser's own update checks aside)
  pages N             the pages of its print to PDF (pdfinfo)
  overflow W WHAT     at a window W CSS pixels wide, what scrolls sideways: "page" (the whole
                      page), or a box of a table or picture, named by the heading above it
Exits 2 when Chromium, unshare or pdfinfo is missing, 1 when a step failed.
Usage: browser_check.py PAGE WORKDIR [SCREENSHOT_PREFIX]"""
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars", "--font-render-hinting=none"]


class Dom(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.counts, self.text, self.skip = {}, [], 0

    def handle_starttag(self, tag, attrs):
        self.counts[tag] = self.counts.get(tag, 0) + 1
        if tag == "style":
            self.skip += 1

    def handle_endtag(self, tag):
        if tag == "style":
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.text.append(data)


def chromium(work, name, *args):
    profile = os.path.join(work, "profile-" + name)
    cmd = ["unshare", "-n", "chromium", *FLAGS, "--user-data-dir=" + profile, *args]
    return subprocess.run(cmd, capture_output=True, timeout=120)


def page_requests(net_log):
    log = json.load(open(net_log))
    types = {v: k for k, v in log["constants"]["logEventTypes"].items()}
    found = []
    for event in log["events"]:
        params = event.get("params", {})
        # The browser's own requests (its update and time checks) are made for no origin; every
        # request of a page is made for the page's origin ("null" for a file).
        if types.get(event["type"]) == "URL_REQUEST_START_JOB" and "url" in params and \
                params.get("initiator") != "not an origin":
            found.append(params.get("url", ""))
    return found


# Measures the layout of a copy of the page, which alone has its policy taken out and a script
# added: the script says in the DOM's own attribute which boxes scroll sideways.
MEASURE = """<script>
const wide = [...document.querySelectorAll('.wide')].filter(e => e.scrollWidth > e.clientWidth + 1)
  .map(e => { let h = e.previousElementSibling;
              while (h && h.tagName !== 'H2') h = h.previousElementSibling;
              return h ? h.textContent : '?'; });
if (document.documentElement.scrollWidth > window.innerWidth + 1) wide.unshift('page');
document.body.setAttribute('data-overflow', JSON.stringify(wide));
</script>"""


class Overflow(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.found = None

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.found = dict(attrs).get("data-overflow")


def overflow(work, page, width):
    text = open(page, encoding="utf-8").read()
    text = re.sub(r'<meta http-equiv="Content-Security-Policy"[^>]*>', "", text)
    text = text.replace("</body>", MEASURE + "</body>")
    copy = os.path.abspath(os.path.join(work, "measure-%d.html" % width))
    with open(copy, "w", encoding="utf-8") as f:
        f.write(text)
    run = chromium(work, "measure-%d" % width, "--window-size=%d,900" % width, "--dump-dom",
                   "file://" + copy)
    parsed = Overflow()
    parsed.feed(run.stdout.decode("utf-8"))
    return None if parsed.found is None else json.loads(parsed.found)


def main():
    page, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    for tool in ("chromium", "unshare", "pdfinfo"):
        if not shutil.which(tool):
            print("missing %s" % tool)
            return 2
    url = "file://" + page
    net_log = os.path.join(work, "net.json")
    dom = chromium(work, "dom", "--log-net-log=" + net_log, "--dump-dom", url)
    if dom.returncode != 0 or not os.path.exists(net_log):
        print("failed dump-dom: %s" % dom.stderr.decode(errors="replace")[-400:])
        return 1
    parsed = Dom()
    parsed.feed(dom.stdout.decode("utf-8"))
    for tag, n in sorted(parsed.counts.items()):
        print("elements %s %d" % (tag, n))
    print("text")
    print(" ".join("".join(parsed.text).split()))
    print("end")
    for request in page_requests(net_log):
        print("request %s" % request)
    pdf = os.path.join(work, "report.pdf")
    printed = chromium(work, "pdf", "--no-pdf-header-footer", "--print-to-pdf=" + pdf, url)
    if printed.returncode != 0 or not os.path.exists(pdf):
        print("failed print-to-pdf")
        return 1
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Pages:"):
            print("pages %s" % line.split()[1])
    for width in (1100, 360):
        found = overflow(work, page, width)
        if found is None:
            print("failed measure %d" % width)
            return 1
        for what in found:
            print("overflow %d %s" % (width, what))
    if shots:  # pictures for people: desktop and phone width, light and dark, the PDF's pages
        for name, size, extra in (("desktop", "1100,1900", []), ("phone", "360,2400", []),
                                  ("dark", "1100,1900", ["--force-dark-mode"])):
            chromium(work, name, "--window-size=" + size, *extra,
                     "--screenshot=%s-%s.png" % (shots, name), url)
        subprocess.run(["pdftoppm", "-r", "60", "-png", pdf, shots + "-pdf-page"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
