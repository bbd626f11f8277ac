#!/usr/bin/python3
"""Audits exported websites with checkers nobody on the project wrote.

    audit.py <sites folder> <node_modules folder> <report folder>

Every subfolder of <sites folder> is one exported site. The sites are
served on the loopback address; each page goes through Lighthouse (mobile
and desktop), pa11y (WCAG2AA, both its runners) and a phone's width in
Chromium, and each site's pages through the Nu HTML checker. One table a
site says each figure against its goal, met or MISSED, like the benchmarks;
the checkers' own reports are kept in <report folder>.

KAVRO_AUDIT_SITES (names, blank-separated) narrows the sites audited;
KAVRO_AUDIT_LIGHTHOUSE=home runs Lighthouse on each home page only.
"""

import functools
import http.server
import json
import os
import subprocess
import sys
import threading
import time

CHROME = os.environ.get("CHROME_PATH", "/usr/bin/chromium")


def serve(folder):
    """Serves `folder` on 127.0.0.1 at a free port, on a thread of its own."""
    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def run(command, timeout=300, env=None):
    done = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                          env={**os.environ, **(env or {})})
    return done.returncode, done.stdout, done.stderr


def lighthouse(modules, url, desktop, report):
    command = ["node", os.path.join(modules, "lighthouse", "cli", "index.js"), url, "--quiet",
               "--output=json", "--output-path=" + report,
               "--only-categories=performance,accessibility,best-practices,seo",
               "--chrome-flags=--headless=new --no-sandbox --disable-gpu"]
    if desktop:
        command.append("--preset=desktop")
    code, _, err = run(command, env={"CHROME_PATH": CHROME})
    if code != 0 or not os.path.exists(report):
        print("  Lighthouse failed on %s: %s" % (url, err.strip()[-300:]), file=sys.stderr)
        return None, []
    with open(report) as f:
        result = json.load(f)
    scores = {k: round(v["score"] * 100) if v["score"] is not None else 0
              for k, v in result["categories"].items()}
    weighted = {ref["id"] for c in result["categories"].values() for ref in c["auditRefs"] if ref["weight"] > 0}
    failed = sorted(a["id"] for a in result["audits"].values()
                    if a["id"] in weighted and a.get("score") is not None and a["score"] < 1
                    and a.get("scoreDisplayMode") in ("binary", "numeric", "metricSavings"))
    return scores, failed


def pa11y(modules, url, config):
    command = [os.path.join(modules, ".bin", "pa11y"), "--config", config, "--standard", "WCAG2AA",
               "--runner", "htmlcs", "--runner", "axe", "--reporter", "json", url]
    _, out, err = run(command)
    try:
        issues = json.loads(out)
    except ValueError:
        print("  pa11y failed on %s: %s" % (url, err.strip()[-300:]), file=sys.stderr)
        return None, []
    errors = [i for i in issues if i.get("type") == "error"]
    return len(errors), errors


def nu_checker(modules, pages, report):
    jar = os.path.join(modules, "vnu-jar", "build", "dist", "vnu.jar")
    _, _, err = run(["java", "-jar", jar, "--errors-only", "--format", "json"] + pages)
    with open(report, "w") as f:
        f.write(err)
    try:
        messages = json.loads(err)["messages"]
    except (ValueError, KeyError):
        print("  the Nu checker failed: %s" % err.strip()[-300:], file=sys.stderr)
        return None
    return sum(1 for m in messages if m.get("type") == "error")


def phone(modules, urls):
    here = os.path.dirname(os.path.abspath(__file__))
    code, out, err = run(["node", os.path.join(here, "phone.js")] + urls,
                         env={"KAVRO_AUDIT_MODULES": modules, "CHROME_PATH": CHROME})
    if code != 0:
        print("  the phone's width could not be measured: %s" % err.strip()[-300:], file=sys.stderr)
        return {}
    return json.loads(out)


def verdict(value, goal, larger_is_better):
    if value is None:
        return "MISSED"
    return "met" if (value >= goal if larger_is_better else value <= goal) else "MISSED"


def audit_site(name, folder, base, modules, reports, config, home_only):
    pages = []
    for root, _, files in os.walk(folder):
        if "index.html" in files:
            pages.append(os.path.relpath(os.path.join(root, "index.html"), folder))
    pages.sort(key=lambda p: (p != "index.html", p))
    urls = [base + "/" + name + "/" + p[:-len("index.html")] for p in pages]
    os.makedirs(os.path.join(reports, name), exist_ok=True)

    scores_of = {}  # (form, category): the score of every page
    failing = {}
    for form in ("mobile", "desktop"):
        for i, url in enumerate(urls[:1] if home_only else urls):
            report = os.path.join(reports, name, "lighthouse-%s-%d.json" % (form, i))
            scores, failed = lighthouse(modules, url, form == "desktop", report)
            for category in ("performance", "accessibility", "best-practices", "seo"):
                scores_of.setdefault((form, category), []).append(None if scores is None else scores.get(category))
            for audit in failed:
                failing.setdefault(form, set()).add(audit)

    pa11y_errors = 0
    for i, url in enumerate(urls):
        count, errors = pa11y(modules, url, config)
        with open(os.path.join(reports, name, "pa11y-%d.json" % i), "w") as f:
            json.dump(errors, f, indent=1)
        pa11y_errors = None if count is None or pa11y_errors is None else pa11y_errors + count

    checker = nu_checker(modules, [os.path.join(folder, p) for p in pages], os.path.join(reports, name, "nu.json"))
    measured = phone(modules, urls)
    overflow = max((m["overflow"] for m in measured.values()), default=None)
    text = min((m["text"] for m in measured.values()), default=None)

    # A site is as good as its worst page; a page not audited counts as none.
    lowest = {key: None if None in values else min(values) for key, values in scores_of.items()}
    load = os.getloadavg()[0]
    print()
    print("%s: %d pages%s; load %.1f" % (name, len(pages), ", Lighthouse on the home page" if home_only else "", load))
    print("| %-34s | %7s | %7s | %-6s | %-6s |" % ("figure", "mobile", "desktop", "goal", ""))
    print("|%s|%s|%s|%s|%s|" % ("-" * 36, "-" * 9, "-" * 9, "-" * 8, "-" * 8))
    goals = {"performance": 95, "accessibility": 100, "best-practices": 96, "seo": 100}
    for category, goal in goals.items():
        mobile, desktop = lowest.get(("mobile", category)), lowest.get(("desktop", category))
        met = verdict(mobile, goal, True) == "met" and verdict(desktop, goal, True) == "met"
        print("| %-34s | %7s | %7s | %-6s | %-6s |" % ("Lighthouse " + category, mobile, desktop,
                                                       (">= %d" % goal) if goal < 100 else "100",
                                                       "met" if met else "MISSED"))
    rows = [("pa11y WCAG2AA errors", pa11y_errors, 0, False),
            ("Nu checker errors", checker, 0, False),
            ("sideways overflow at 375 px (px)", overflow, 0, False),
            ("smallest body text on a phone (px)", text, 16, True)]
    for label, value, goal, larger in rows:
        print("| %-34s | %7s | %7s | %-6s | %-6s |" % (label, value, "", (">= %d" % goal) if larger else str(goal),
                                                       verdict(value, goal, larger)))
    for form in ("mobile", "desktop"):
        if failing.get(form):
            print("  Lighthouse audits not passed (%s): %s" % (form, ", ".join(sorted(failing[form]))))


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    sites, modules, reports = (os.path.abspath(a) for a in sys.argv[1:])
    os.makedirs(reports, exist_ok=True)
    config = os.path.join(reports, "pa11y.json")
    with open(config, "w") as f:
        json.dump({"chromeLaunchConfig": {"executablePath": CHROME, "args": ["--no-sandbox", "--disable-gpu"]},
                   "timeout": 120000}, f)
    wanted = os.environ.get("KAVRO_AUDIT_SITES", "").split()
    home_only = os.environ.get("KAVRO_AUDIT_LIGHTHOUSE", "all") == "home"
    names = sorted((n for n in os.listdir(sites) if os.path.isdir(os.path.join(sites, n))),
                   key=lambda n: (len(n), n))
    server = serve(sites)
    base = "http://127.0.0.1:%d" % server.server_address[1]
    started = time.time()
    print("Auditing %s on %s; load %.1f %.1f %.1f (1, 5, 15 minutes) on %d cores"
          % (sites, base, *os.getloadavg(), os.cpu_count()))
    for name in names:
        if not wanted or name in wanted:
            audit_site(name, os.path.join(sites, name), base, modules, reports, config, home_only)
    server.shutdown()
    print("\n%.0f s; load %.1f %.1f %.1f; the checkers' reports are in %s"
          % (time.time() - started, *os.getloadavg(), reports))
    return 0


if __name__ == "__main__":
    sys.exit(main())
