#!/usr/bin/env python3
"""The report as a browser reads it: every section there, nothing that
leaves the file, and hostile text from the log shown as text.

usage: report_html_test.py CORVANTIS SAMPLE_ACCESS_LOG

Converts samples/access.log and a log of hostile lines, writes each one's
report and parses it with html.parser; exits non-zero on the first fault.
"""
import html.parser
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SECTIONS = ["totals", "over-time", "hours", "weekdays", "visitors", "entry-pages", "status-codes", "referrers",
            "browsers", "systems", "robots", "how-counted"]

# Every element and attribute the report is made of; anything else was
# injected.
TAGS = {"html", "head", "meta", "title", "style", "body", "main", "header", "footer", "h1", "h2", "h3", "section",
        "p", "div", "span", "b", "i", "bdi", "dl", "dt", "dd", "table", "thead", "tbody", "tr", "th", "td", "svg",
        "g", "line", "rect", "text"}
ATTRIBUTES = {"lang", "charset", "name", "content", "http-equiv", "id", "class", "style", "title", "viewbox",
              "role", "aria-label", "xmlns", "x", "y", "x1", "x2", "y1", "y2", "width", "height", "text-anchor"}

# Hostile fields of access-log lines: (host, target, referrer, agent). The
# texts the report must show for them are read back from the XML log, so
# that the test does not restate the parser's rules.
HOSTILE = [
    ("<svg/onload=alert(1)>", '/"><script>alert(1)</script>', "javascript:alert(document.cookie)",
     "<script>alert('ua')</script>"),
    ("10.0.0.2", "/<img/src=x/onerror=alert(2)>", 'http://evil.example/\\"><script>alert(3)</script>',
     'Mozilla/5.0 \\"><iframe src=//evil.example/>'),
    ("10.0.0.3", "/?q=</title><script>alert(4)</script>", "http://<svg/onload=alert(5)>/x",
     "</style><script>alert(6)</script>"),
    ("10.0.0.4", "/&amp;&lt;b&gt;&#39;", "data:text/html;base64,PHNjcmlwdD4=", "&#x3c;script&#x3e;"),
    ("10.0.0.5", "/'onmouseover='alert(7)'", "https://x.example/</style><link/href=//evil.example/s.css>",
     "<!--"),
    ("10.0.0.6", "/]]><!--<a/href=javascript:alert(8)>", "https://EVIL.example:8443/@x", "-->"),
]


class Page(html.parser.HTMLParser):
    """Collects tags, attributes and the text of each section."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.faults = []
        self.sections = []
        self.section_text = {}
        self.cells = {}
        self.current = None
        self.cell = None
        self.csp = None

    def fault(self, text):
        self.faults.append(text)

    def handle_starttag(self, tag, attrs):
        if tag not in TAGS:
            self.fault("unexpected element <%s>" % tag)
        for name, value in attrs:
            value = value or ""
            if name not in ATTRIBUTES:
                self.fault("unexpected attribute %s=%r on <%s>" % (name, value, tag))
            if name in ("src", "href", "xlink:href", "action", "formaction", "srcset", "poster", "data"):
                if not value.startswith("#"):
                    self.fault("%s=%r leaves the file" % (name, value))
            if name == "style" and not (value.startswith("width:") and value.endswith("%")):
                self.fault("style=%r" % value)
            if "javascript:" in value.lower() or "url(" in value.lower():
                self.fault("%s=%r" % (name, value))
        attributes = dict(attrs)
        if tag == "meta" and attributes.get("http-equiv") == "Content-Security-Policy":
            self.csp = attributes.get("content")
        if tag == "section":
            self.current = attributes.get("id")
            self.sections.append(self.current)
            self.section_text[self.current] = ""
            self.cells[self.current] = []
        if tag == "td":
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "section":
            self.current = None
        if tag == "td" and self.cell is not None:
            if self.current:
                self.cells[self.current].append(self.cell)
            self.cell = None

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_data(self, data):
        if self.current:
            self.section_text[self.current] += data
        if self.cell is not None:
            self.cell += data

    def handle_comment(self, data):
        self.fault("a comment in the page: %r" % data)

    def handle_pi(self, data):
        self.fault("a processing instruction: %r" % data)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, **kwargs)
    if result.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(command), result.stderr.decode(errors="replace")))
    return result


def parse_report(corvantis, xml_path):
    page_bytes = run([corvantis, "report", xml_path]).stdout
    page = Page()
    page.feed(page_bytes.decode("utf-8"))
    page.close()
    text = page_bytes.decode("utf-8")
    lowered = text.lower()
    for word in ("<script", "@import", "url(", "<link", "<iframe", "<img", "<object", "<embed", "<base"):
        if word in lowered:
            page.fault("the page holds %r" % word)
    if page.sections != SECTIONS:
        page.fault("sections %s, expected %s" % (page.sections, SECTIONS))
    if page.csp is None or "default-src 'none'" not in page.csp:
        page.fault("no content security policy that forbids requests: %r" % page.csp)
    return page


def check(page, name):
    if page.faults:
        sys.exit("%s:\n  %s" % (name, "\n  ".join(page.faults)))


def main():
    corvantis, sample = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as scratch:
        sample_xml = os.path.join(scratch, "sample.xml")
        run([corvantis, "convert", "--quiet", sample, sample_xml])
        check(parse_report(corvantis, sample_xml), "samples/access.log")

        log = os.path.join(scratch, "hostile.log")
        with open(log, "w", encoding="utf-8") as out:
            for i, (host, target, referrer, agent) in enumerate(HOSTILE):
                out.write('%s - - [14/Mar/2026:09:%02d:00 +0100] "GET %s HTTP/1.1" 200 512 "%s" "%s"\n'
                          % (host, i, target, referrer, agent))
        hostile_xml = os.path.join(scratch, "hostile.xml")
        run([corvantis, "convert", "--quiet", log, hostile_xml])
        page = parse_report(corvantis, hostile_xml)

        # What the log holds is what the page must show, character for character.
        visits = ElementTree.parse(hostile_xml).getroot().iter("visit")
        shown = [(v.findtext("request") or "", v.findtext("referrer") or "") for v in visits]
        if len(shown) != len(HOSTILE):
            page.fault("%d visits converted, expected %d" % (len(shown), len(HOSTILE)))
        for request, _ in shown:
            if request not in page.cells["entry-pages"]:
                page.fault("entry page %r not shown as text: %s" % (request, page.cells["entry-pages"]))
        for host, *_ in HOSTILE:
            if host not in page.cells["visitors"]:
                page.fault("host %r not shown as text" % host)
        for site in ("not a web address", "evil.example", "<svg", "x.example"):
            if not any(cell.startswith(site) for cell in page.cells["referrers"]):
                page.fault("referring site %r not shown: %s" % (site, page.cells["referrers"]))
        check(page, "hostile log")
    print("report pages pass: %d sections, %d hostile lines shown as text" % (len(SECTIONS), len(HOSTILE)))


if __name__ == "__main__":
    main()
