#!/usr/bin/python3
"""Reads a run's JUnit file and Markdown summary with readers no one here
wrote (junitparser, Python-Markdown) and checks them against the counts the
caller expects: every test case, failure, error and skip counted, and every
link of the summary leading to an existing file and, after '#', to an
element of that page.

  check-ci-files.py JUNIT.xml SUMMARY.md TESTS FAILURES ERRORS SKIPPED
"""
import html.parser
import os
import sys
import urllib.parse

import junitparser
import markdown


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.hrefs, self.ids = [], set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if tag == "a" and name == "href":
                self.hrefs.append(value)
            if name == "id":
                self.ids.add(value)


def check_junit(path, tests, failures, errors, skipped):
    xml = junitparser.JUnitXml.fromfile(path)
    cases = [case for suite in xml for case in suite]
    outcome = {"failure": 0, "error": 0, "skipped": 0}
    for case in cases:
        for result in case.result:
            kind = {junitparser.Failure: "failure", junitparser.Error: "error", junitparser.Skipped: "skipped"}
            outcome[kind[type(result)]] += 1
    got = (len(cases), outcome["failure"], outcome["error"], outcome["skipped"])
    want = (tests, failures, errors, skipped)
    if got != want:
        sys.exit(f"{path}: cases, failures, errors, skipped {got}, expected {want}")
    suite = next(iter(xml))
    if (suite.tests, suite.failures, suite.errors, suite.skipped) != want:
        sys.exit(f"{path}: the suite's own counts disagree with its cases")
    for case in cases:
        if not case.name or not case.classname:
            sys.exit(f"{path}: a test case without a name or classname")


def check_summary(path):
    folder = os.path.dirname(os.path.abspath(path))
    with open(path, encoding="utf-8") as f:
        page = markdown.markdown(f.read(), extensions=["tables"])
    links = Links()
    links.feed(page)
    if not links.hrefs:
        sys.exit(f"{path}: no links")
    for href in links.hrefs:
        target, _, anchor = urllib.parse.unquote(href).partition("#")
        file = os.path.join(folder, target)
        if not os.path.isfile(file):
            sys.exit(f"{path}: link {href} leads to no file")
        if anchor:
            ids = Links()
            with open(file, encoding="utf-8") as f:
                ids.feed(f.read())
            if anchor not in ids.ids:
                sys.exit(f"{path}: link {href}: the page has no element {anchor}")
    print(f"{len(links.hrefs)} links")


if __name__ == "__main__":
    junit, summary, *counts = sys.argv[1:]
    check_junit(junit, *map(int, counts))
    check_summary(summary)
    print("ok")
