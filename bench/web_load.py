#!/usr/bin/python3
"""The browser face under load: signed-in clients at once on loopback against a whole sales floor's
figures, as whole HTTP requests to the real `salesstats --serve`.

    web_load.py BINDIR [--clients 20] [--rounds 11] [--requests 5] [--weekly-runs 50]

BINDIR is an installation the demo writer made with the programs copied into it (as for
yardsticks.py), here with 1,000 salespeople:

    build/demo/salesstats-demo --install /tmp/w/bin --folder /tmp/w/data --orders 250000 --salespeople 1000
    cp build/main/salesstats build/main/salesstats-web /tmp/w/bin/

First the batch runs for weeks 1 to --weekly-runs of this year (a year of weekly runs: the figure
table then holds every week's rows and each month's and the year's runs again and again), unless the
company database holds them already. Then the site starts on a free loopback port (plain HTTP, the
embedded engine) and:

- one client asks for the summary page `--requests` times a round, for `--rounds` rounds: the
  page's time (whole request, client side) against the summary's own read in the same process
  (the Server-Timing header: the database thread's time for the read), per request; and the same
  for the 13-week trend page;
- `--clients` clients, each signed in with a session of its own, ask for the summary page at once,
  `--requests` times each a round: requests per second, p50 and p95 of the round;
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
    def __init__(self, client, path):
        self.client, self.path = client, path

    def __call__(self):
        start = time.perf_counter()
        answer = self.client.get(self.path)
        elapsed = (time.perf_counter() - start) * 1e3
        if answer.status != 200:
            raise SystemExit(f"{self.path}: status {answer.status}")
        timing = answer.header("Server-Timing") or ""
        read = re.search(r"read;dur=([0-9.]+)", timing)
        rows = len(re.findall(r"<tr><th scope=\"row\">", answer.text))
        return elapsed, float(read.group(1)) if read else None, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bindir")
    parser.add_argument("--clients", type=int, default=20)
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
            f.write(f"\n[Web]\nListen=127.0.0.1:0\nMaxSessions={max(50, args.clients)}\n")
    site = sites.Site(bindir.parent, bindir)
    year = time.localtime().tm_year
    # A year of weekly runs, once.
    marker = bindir / f".weekly-runs-{year}-{args.weekly_runs}"
    if not marker.exists():
        for week in range(1, args.weekly_runs + 1):
            month = min(12, (week - 1) * 12 // 52 + 1)
            done = site.run("--run-all", "--year", str(year), "--month", str(month), "--week", str(week))
            if done.returncode != 0:
                raise SystemExit(f"--run-all week {week}: {done.stderr.decode()}")
        marker.touch()
    week, month = args.weekly_runs, min(12, (args.weekly_runs - 1) * 12 // 52 + 1)
    period = f"year={year}&month={month}&week={week}"
    print(f"load at start: {load_average()}")
    site.start()
    try:
        pid = site.process.pid
        single = sites.Client(site.base)
        single.get(site.next_link())
        before = resident_kib(pid)
        summary, trend = f"/summary?{period}", f"/trend?{period}&measure=amount&range=w13"
        for path in (summary, trend):  # warm: the engine's statements prepared once
            Timed(single, path)()
        results = {}
        rows_seen = set()
        for name, path in (("summary page", summary), ("trend page", trend)):
            p50s, read50s, ratios = [], [], []
            for _ in range(args.rounds):
                times, reads = [], []
                for _ in range(args.requests):
                    elapsed, read, rows = Timed(single, path)()
                    times.append(elapsed)
                    reads.append(read)
                    if name == "summary page":
                        rows_seen.add(rows)
                p50s.append(statistics.median(times))
                read50s.append(statistics.median(reads))
                ratios.append(statistics.median(times) / statistics.median(reads))
            results[name] = (p50s, read50s, ratios)
            print(f"{name}, one client: p50 min {min(p50s):.1f} median {statistics.median(p50s):.1f} ms; "
                  f"its read in the process p50 min {min(read50s):.1f} median {statistics.median(read50s):.1f} ms; "
                  f"page / read min {min(ratios):.2f} median {statistics.median(ratios):.2f} "
                  f"({args.rounds} rounds of {args.requests})")
        single_p50 = statistics.median(results["summary page"][0])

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

        p95s, p50s, rates = [], [], []
        for _ in range(args.rounds):
            times = []
            lock = threading.Lock()
            barrier = threading.Barrier(args.clients)

            def work(client):
                barrier.wait()
                for _ in range(args.requests):
                    elapsed, _, rows = Timed(client, summary)()
                    with lock:
                        times.append(elapsed)
                        rows_seen.add(rows)

            threads = [threading.Thread(target=work, args=(c,)) for c in clients]
            start = time.perf_counter()
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            wall = time.perf_counter() - start
            p50s.append(statistics.median(times))
            p95s.append(percentile(times, 95))
            rates.append(len(times) / wall)
        print(f"summary page, {args.clients} clients at once: {statistics.median(rates):.1f} requests/s "
              f"(min {min(rates):.1f}); p50 min {min(p50s):.1f} median {statistics.median(p50s):.1f} ms; "
              f"p95 min {min(p95s):.1f} median {statistics.median(p95s):.1f} ms = "
              f"{statistics.median(p95s) / single_p50:.2f} x the one client's p50")
        print(f"rows per page: {sorted(rows_seen)}")
        print(f"load at end: {load_average()}")
        return 0 if len(rows_seen) == 1 else 1
    finally:
        site.stop()


if __name__ == "__main__":
    sys.exit(main())
