#!/usr/bin/python3
"""The browser face under load: signed-in clients at once on loopback against a whole sales floor's
figures, as whole HTTP requests to the real `salesstats --serve`.

    web_load.py BINDIR [--clients 50] [--rounds 11] [--requests 5] [--weekly-runs 50]

BINDIR is an installation the demo writer made with the programs copied into it (as for
yardsticks.py), here with 1,000 salespeople:

    build/demo/salesstats-demo --install /tmp/w/bin --folder /tmp/w/data --orders 250000 --salespeople 1000
    cp build/main/salesstats build/main/salesstats-web /tmp/w/bin/

First the batch runs for weeks 1 to --weekly-runs of this year (a year of weekly runs: the figure
table then holds every week's rows and each month's and the year's runs again and again), unless the
company database holds them already. Then the site starts on a free loopback port (plain HTTP, the
embedded engine) and:

- one client asks for the summary page of a week not read before, `--requests` times a round: the
  page's time (whole request, client side) against the summary's own read in the same process
  (the Server-Timing header: the database thread's time for the read); the same for the 13-week
  trend page;
- one client asks for the last week's summary page again and again (kept after its first read):
  full pages, and pages revalidated with their ETag (304);
- through wrk, full pages and revalidated ones: one client (one connection) asking again and
  again; `--clients` clients, each signed in with a session of its own and a connection of its
  own, all at once, each asking again as soon as it is answered (3 s a round); and the same clients
  at a sales floor's pace, each waiting a random 0 to 2 s before each request (6 s a round):
  requests per second, p50 and p95, and each p95 against the one client's p50;
- memory per session: the server's resident memory after signing in the clients against before,
  divided by their number, the sessions idle.

Each figure is given as the minimum and median over the rounds, with the machine's load at the
start and the end. Every page must show the same salesperson rows as the first one (exit 1
otherwise).
"""

import argparse
import http.client
import os
import pathlib
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "web"))
import sites  # noqa: E402


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, round(p / 100 * len(ordered) + 0.5) - 1))]


class Timed:
    """One request, timed whole: (ms, the read's ms by Server-Timing, salesperson rows, ETag)."""

    def __init__(self, client, path, tag=None):
        self.client, self.path, self.tag = client, path, tag

    def __call__(self):
        start = time.perf_counter()
        answer = self.client.get(self.path, headers={"If-None-Match": self.tag} if self.tag else None)
        elapsed = (time.perf_counter() - start) * 1e3
        if answer.status != (304 if self.tag else 200):
            raise SystemExit(f"{self.path}: status {answer.status}")
        timing = answer.header("Server-Timing") or ""
        read = re.search(r"read;dur=([0-9.]+)", timing)
        rows = len(re.findall(r"<tr><th scope=\"row\">", answer.text))
        return elapsed, float(read.group(1)) if read else None, rows, answer.header("ETag")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bindir")
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--requests", type=int, default=5)
    parser.add_argument("--weekly-runs", type=int, default=50)
    args = parser.parse_args()
    if args.rounds < 11:
        parser.error("at least 11 rounds")
    bindir = pathlib.Path(args.bindir).resolve()
    settings = bindir / "salesstats.ini"
    if "[Web]" not in settings.read_text(encoding="utf-8"):
        with open(settings, "a", encoding="utf-8") as f:
            f.write(f"\n[Web]\nListen=127.0.0.1:0\nMaxSessions={max(60, args.clients)}\n")
    site = sites.Site(bindir.parent, bindir)
    year = time.localtime().tm_year
    # A year of weekly runs, once.
    marker = bindir / f".weekly-runs-{year}-{args.weekly_runs}"
    if not marker.exists():
        for week in range(1, args.weekly_runs + 1):
            done = site.run("--run-all", "--year", str(year), "--month", str(month_of(week)), "--week", str(week))
            if done.returncode != 0:
                raise SystemExit(f"--run-all week {week}: {done.stderr.decode()}")
        marker.touch()
    period = lambda week: f"year={year}&month={month_of(week)}&week={week}"
    print(f"load at start: {load_average()}")
    site.start()
    try:
        pid = site.process.pid
        single = sites.Client(site.base)
        single.get(site.next_link())
        before = resident_kib(pid)
        rows_seen = set()

        # One client, each request a period not read before: the page against its read.
        weeks = iter(range(1, args.weekly_runs + 1))
        for name, path in (("summary page", "/summary?{}"), ("trend page", "/trend?{}&measure=amount&range=w13")):
            p50s, read50s, ratios = [], [], []
            rounds = max(1, min(args.rounds, args.weekly_runs // (2 * args.requests)))
            for _ in range(rounds):
                times, reads = [], []
                for _ in range(args.requests):
                    week = next(weeks, None)
                    if week is None:
                        weeks = iter(range(1, args.weekly_runs + 1))
                        week = next(weeks)
                    elapsed, read, rows, _ = Timed(single, path.format(period(week)))()
                    times.append(elapsed)
                    reads.append(read)
                p50s.append(statistics.median(times))
                read50s.append(statistics.median(reads))
                ratios.append(statistics.median(times) / statistics.median(reads))
            print(f"{name}, one client, read afresh: p50 min {min(p50s):.1f} median {statistics.median(p50s):.1f} ms; "
                  f"its read in the process p50 min {min(read50s):.1f} median {statistics.median(read50s):.1f} ms; "
                  f"page / read min {min(ratios):.2f} median {statistics.median(ratios):.2f} "
                  f"({rounds} rounds of {args.requests}, each request another week)")

        # The period everyone reads: kept after its first read.
        summary = "/summary?" + period(args.weekly_runs)
        first = Timed(single, summary)()
        single_full, single_tags = [], []
        for _ in range(args.rounds):
            times = []
            for _ in range(args.requests):
                elapsed, _, rows, tag = Timed(single, summary)()
                times.append(elapsed)
                rows_seen.add(rows)
            single_full.append(statistics.median(times))
        single_304 = []
        for _ in range(args.rounds):
            times = [Timed(single, summary, tag=first[3])()[0] for _ in range(args.requests)]
            single_304.append(statistics.median(times))
        print(f"summary page kept, one client: full p50 min {min(single_full):.1f} median {statistics.median(single_full):.1f} ms; "
              f"revalidated (304) p50 min {min(single_304):.2f} median {statistics.median(single_304):.2f} ms; "
              f"the first read {first[0]:.1f} ms")

        clients = [single]
        for _ in range(args.clients - 1):
            client = sites.Client(site.base)
            answer = client.get(site.next_link())
            if answer.status != 303:
                raise SystemExit(f"sign-in {len(clients) + 1}: status {answer.status}")
            clients.append(client)
        time.sleep(1)
        after = resident_kib(pid)
        per_session = (after - before) / (args.clients - 1) / 1024
        print(f"memory: {before / 1024:.1f} MiB with one session, {after / 1024:.1f} MiB with {args.clients}: "
              f"{per_session:.2f} MiB per idle session")
        tags = {id(c): Timed(c, summary)()[3] for c in clients}

        # The clients through wrk (Debian's), each connection asking with the next client's session
        # in turn, so that every request comes from one of the signed-in clients. (A Lua response
        # hook would make wrk copy each body into Lua: the answers were checked above, and wrk
        # counts any status of 400 or more.) wrk times each request from its first byte sent.
        host = site.base.split("://")[1]

        def wrk_rounds(label, revalidate, connections, pace_ms):
            script = pathlib.Path(site.folder) / "wrk.lua"
            headers = []
            for c in clients:
                cookie = "; ".join(f"{k}={v}" for k, v in c.cookies.items())
                extra = f', ["If-None-Match"] = {lua(tags[id(c)])}' if revalidate else ""
                headers.append(f'{{["Cookie"] = {lua(cookie)}{extra}}}')
            # At a pace, each connection waits a random time before each request, on average
            # pace_ms, so that the requests arrive spread out as people's clicks do.
            delay = (f"delay = function() return math.random(0, {2 * pace_ms}) end\n" if pace_ms else "")
            script.write_text(
                "local clients = {" + ",\n".join(headers) + "}\n"
                "local n = 0\n"
                "request = function()\n"
                "  n = n % #clients + 1\n"
                f"  return wrk.format('GET', {lua(summary)}, clients[n])\n"
                "end\n" + delay +
                "done = function(summary, latency, requests)\n"
                "  io.write(string.format('RESULT %f %f %f %d %d\\n', latency:percentile(50) / 1000,\n"
                "    latency:percentile(95) / 1000, summary.requests / (summary.duration / 1e6),\n"
                "    summary.errors.status, summary.errors.connect + summary.errors.read + summary.errors.write"
                " + summary.errors.timeout))\n"
                "end\n", encoding="utf-8")
            seconds = 6 if pace_ms else 3
            p50s, p95s, rates = [], [], []
            for _ in range(args.rounds):
                done = subprocess.run(["wrk", "-t", "1" if connections == 1 else "2", "-c", str(connections),
                                       "-d", f"{seconds}s", "-s", str(script), f"http://{host}/"],
                                      capture_output=True, text=True, timeout=60)
                found = re.search(r"RESULT (\S+) (\S+) (\S+) (\d+) (\d+)", done.stdout)
                if not found or found.group(4) != "0" or found.group(5) != "0" or "status " in done.stdout:
                    raise SystemExit(f"wrk: {done.stdout} {done.stderr}")
                p50s.append(float(found.group(1)))
                p95s.append(float(found.group(2)))
                rates.append(float(found.group(3)))
            print(f"summary page {label} ({args.rounds} rounds of {seconds} s): "
                  f"{statistics.median(rates):.0f} requests/s (min {min(rates):.0f}); "
                  f"p50 min {min(p50s):.2f} median {statistics.median(p50s):.2f} ms; "
                  f"p95 min {min(p95s):.2f} median {statistics.median(p95s):.2f} ms")
            return statistics.median(p50s), statistics.median(p95s)

        for kind, revalidate in (("full", False), ("revalidated (304)", True)):
            one, _ = wrk_rounds(f"{kind}, one client (wrk, one connection)", revalidate, 1, 0)
            _, all_p95 = wrk_rounds(f"{kind}, {args.clients} clients at once, each asking again as soon as answered",
                                    revalidate, args.clients, 0)
            _, paced_p95 = wrk_rounds(f"{kind}, {args.clients} clients at once, each asking about once a second",
                                      revalidate, args.clients, 1000)
            print(f"  p95 / one client's p50: {all_p95 / one:.2f} x as fast as answered, "
                  f"{paced_p95 / one:.2f} x at a second's pace; first read / p95 as fast as answered: "
                  f"{first[0] / all_p95:.1f}")
        print(f"rows per page: {sorted(rows_seen)}")
        print(f"load at end: {load_average()}")
        return 0 if len(rows_seen) == 1 else 1
    finally:
        site.stop()


def lua(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def month_of(week):
    return min(12, (week - 1) * 12 // 52 + 1)


if __name__ == "__main__":
    sys.exit(main())
