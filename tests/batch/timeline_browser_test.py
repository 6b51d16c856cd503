#!/usr/bin/python3
"""The timeline pages as a person sees them, in headless Chromium.

Opens the pages that timeline_pages.exe wrote (five.html, tree350.html,
uptodate.html) and checks, from what the browser laid out: no two texts of a
drawing overlap, every bar's label lies inside its bar, no tick touches the
axis's unit, the failure table lists each failed project with its reason and
links to its bar, the framed chain's links say what held each back, the
groups of projects decided without a builder are folded with their counts,
and a batch with no builds draws no chart. Nothing is fetched.

    timeline_browser_test.py PAGES_FOLDER [SCREENSHOT.png]

With a screenshot path, the 350-project page's top is also saved there
(docs/timeline.png is made this way).
"""
import os
import shutil
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PAGES = None
SCREENSHOT = None

# Each text box of the page's drawings, its bar when it is a bar's label, and
# the ticks and unit of each axis, as laid out (client rectangles, so what
# the browser draws, in the fonts it has).
LAYOUT = """
const box = r => ({x: r.left, y: r.top, w: r.width, h: r.height});
return Array.from(document.querySelectorAll('svg')).map(svg => ({
  label: svg.getAttribute('aria-label'),
  texts: Array.from(svg.querySelectorAll('text')).filter(t => t.textContent.length > 0).map(t => ({
    cls: t.getAttribute('class') || '', text: t.textContent, box: box(t.getBoundingClientRect()),
    bar: t.getAttribute('class') === 'barlabel' && t.previousElementSibling
         ? box(t.previousElementSibling.getBoundingClientRect()) : null})),
  bars: svg.querySelectorAll('rect.bar').length,
  frames: svg.querySelectorAll('rect.frame').length}));
"""


def overlap(a, b):
    # Boxes that only touch do not overlap; a pixel's rounding is not a collision.
    return (min(a["x"] + a["w"], b["x"] + b["w"]) - max(a["x"], b["x"]) > 0.5 and
            min(a["y"] + a["h"], b["y"] + b["h"]) - max(a["y"], b["y"]) > 0.5)


def inside(inner, outer):
    return (inner["x"] >= outer["x"] - 0.5 and inner["y"] >= outer["y"] - 0.5 and
            inner["x"] + inner["w"] <= outer["x"] + outer["w"] + 0.5 and
            inner["y"] + inner["h"] <= outer["y"] + outer["h"] + 0.5)


def expected(name):
    failed, links = [], []
    with open(os.path.join(PAGES, name + ".expect.txt"), encoding="utf-8") as f:
        for line in f.read().splitlines():
            fields = line.split("\t")
            if fields[0] == "failed":
                failed.append((fields[1], fields[2]))
            elif fields[0] == "link":
                links.append(fields[1])
    return failed, links


class TimelinePageInBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.mkdtemp()
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--hide-scrollbars",
                         "--window-size=1300,900", "--user-data-dir=" + cls.profile):
            options.add_argument(argument)
        # Chromium will not start as root without it; a user's run keeps its sandbox.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
        cls.browser = webdriver.Chrome(service=Service(driver), options=options)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def open(self, name):
        self.browser.get("file://" + os.path.join(PAGES, name + ".html"))
        # A strict XML reader shows a parse error in place of the page.
        self.assertEqual(self.browser.find_elements(By.TAG_NAME, "parsererror"), [])
        return self.browser.execute_script(LAYOUT)

    def check_drawings(self, drawings):
        for drawing in drawings:
            texts = drawing["texts"]
            for i, a in enumerate(texts):
                for b in texts[i + 1:]:
                    self.assertFalse(overlap(a["box"], b["box"]),
                                     "%s: %r overlaps %r" % (drawing["label"], a["text"], b["text"]))
                if a["cls"] == "barlabel":
                    self.assertTrue(inside(a["box"], a["bar"]),
                                    "%s: the label %r leaves its bar" % (drawing["label"], a["text"]))

    def check_failures(self, name):
        failed, _ = expected(name)
        rows = self.browser.find_elements(By.CSS_SELECTOR, "table.failures tr")[1:]
        shown = {}
        for row in rows:
            cells = row.find_elements(By.TAG_NAME, "td")
            shown[cells[0].text] = (cells[2].text, row.find_elements(By.TAG_NAME, "a"))
        self.assertEqual(sorted(shown), sorted(path for path, _ in failed))
        for path, reason in failed:
            self.assertEqual(shown[path][0], reason, path)
            # A project that had a bar links to it, and its bar's hover text gives the reason too.
            for link in shown[path][1]:
                target = link.get_attribute("href").split("#", 1)[1]
                title = self.browser.execute_script(
                    "const g = document.getElementById(arguments[0]);"
                    "return g ? g.querySelector('rect.bar title').textContent : null;", target)
                self.assertIsNotNone(title, path)
                self.assertIn(path, title)
                self.assertIn(reason, title)

    def check_chain(self, name, drawings):
        _, links = expected(name)
        chains = [d for d in drawings if d["frames"] == 1]
        self.assertEqual(len(chains), 1)
        rows = self.browser.find_elements(By.CSS_SELECTOR, "table.chain tr")[1:]
        self.assertEqual(len(rows), len(links) + 1)
        kinds = [row.find_elements(By.TAG_NAME, "td")[5].text for row in rows[1:]]
        for kind, link in zip(kinds, links):
            self.assertTrue(kind.startswith(link), "%r is not %r" % (kind, link))

    def test_five_projects(self):
        drawings = self.open("five")
        self.check_drawings(drawings)
        self.check_failures("five")
        self.check_chain("five", drawings)
        lanes = drawings[0]
        self.assertEqual(lanes["bars"], 5)
        # Five builds of a few seconds on 2 lanes: every name fits inside its bar.
        self.assertEqual(len([t for t in lanes["texts"] if t["cls"] == "barlabel"]), 5)
        self.assertIn("C:\\Work\\Kiosk", self.browser.find_element(By.TAG_NAME, "h1").text)

    def test_350_projects(self):
        drawings = self.open("tree350")
        self.check_drawings(drawings)
        self.check_failures("tree350")
        self.check_chain("tree350", drawings)
        _, links = expected("tree350")
        self.assertIn("共有ﾌｧｲﾙ: mPublic.OBJ", links)
        # Every build has a row of its own, named.
        rows = [d for d in drawings if d["label"] == "ﾋﾞﾙﾄﾞごと (開始順)"]
        self.assertEqual(len(rows), 1)
        self.assertEqual(len([t for t in rows[0]["texts"] if t["cls"] == "rowname"]), rows[0]["bars"])
        # The 167 up-to-date projects are one folded line until opened.
        groups = self.browser.find_elements(By.TAG_NAME, "details")
        summaries = [g.find_element(By.TAG_NAME, "summary").text for g in groups]
        self.assertIn("最新 167", summaries)
        for group in groups:
            self.assertIsNone(group.get_attribute("open"))
            self.assertFalse(group.find_element(By.TAG_NAME, "table").is_displayed())
        # The summary says why the lanes stood idle.
        summary = self.browser.find_element(By.CSS_SELECTOR, "table.summary").text
        self.assertIn("mPublic.OBJ", summary)
        self.assertIn("DLL - OCX - EXE", summary)
        if SCREENSHOT:
            self.browser.set_window_size(1240, 1100)
            self.browser.save_screenshot(SCREENSHOT)

    def test_all_up_to_date(self):
        drawings = self.open("uptodate")
        self.assertEqual(drawings, [])
        body = self.browser.find_element(By.TAG_NAME, "body").text
        self.assertNotIn("ﾏｳｽ", body)  # no hint to hover over bars that are not there
        self.assertIn("最新 24", [s.text for s in self.browser.find_elements(By.TAG_NAME, "summary")])

    def test_nothing_is_fetched(self):
        for name in ("five", "tree350", "uptodate"):
            self.open(name)
            fetched = self.browser.execute_script(
                "return performance.getEntriesByType('resource').map(e => e.name);")
            self.assertEqual(fetched, [], name)
            self.assertEqual(self.browser.find_elements(By.TAG_NAME, "script"), [], name)


if __name__ == "__main__":
    PAGES = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2:
        SCREENSHOT = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
