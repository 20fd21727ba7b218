#!/usr/bin/python3
"""salesstats' own command line, timed as whole processes against yardsticks: the tightest correct
statements the sqlite3 shell runs for the same result, on the embedded demo databases.

    yardsticks.py jobs BINDIR [--year 2026 --month 6 --week 25] [--runs 11]
    yardsticks.py summary BINDIR [--year 2026 --month 6 --week 25] [--runs 11]
    yardsticks.py trend BINDIR (--weeks N | --months N) [--measure quantity|amount|amount2]
                  [--year 2026 --month 10 --week 40] [--runs 11]
    yardsticks.py start BINDIR [--runs 11]

BINDIR is an installation the demo writer made (salesstats-demo --install BINDIR --folder DATADIR)
with the program copied into it: BINDIR/salesstats and BINDIR/salesstats.ini, whose ServerAddress=
names DATADIR, which holds the company database (DEMO.db for company DEMO) and ERPSYS.db. The
program runs with XDG_STATE_HOME in a temporary folder (its failure log goes there) and
QT_QPA_PLATFORM=offscreen.

Both sides are whole processes: `salesstats ...` against `sqlite3 FILE < script`, on the same
files with the same indexes. The sides alternate, the side that goes first turning every round,
at least 11 runs a side. The output gives each side's minimum and median in ms, the ratios
program / yardstick by minimum and by median, each side's processor time ("user+sys median": user
plus system time of a run from getrusage(RUSAGE_CHILDREN), the median of the runs), the machine's
load at the start and the end, and in how many runs the rows compared equal. The rows are
compared after every run; when any run differs the first differing rows are printed and the exit
status is 1 (0 when every run is equal; 2 for a usage error, a side that fails, or an output whose
layout is not the one expected).

The yardsticks sum in exact integers, as the shell has no exact decimals: a quantity in
thousandths, an amount as cents times millionths of the rate, rounded half away from zero to
cents once, after summing, as the jobs round.

jobs: the program is `salesstats --run-all --year Y --month M --week W`, the nine jobs, on a fresh
    copy of the company database each run (DATADIR/DEMO.pristine.db is made once and copied over
    DEMO.db before each run; copies are not timed, and DEMO.db is left as the pristine copy).
    (a) nine statements: per job, in the job order and in one transaction each as the program
        stores a job, the run record and an INSERT ... SELECT of the figure rows that reads the
        period's days only through the order index (COPTC_TYPE_DATE) and groups by salesperson;
        week jobs store the run record first, the others the figure rows first; each row carries
        the run's stamp as the program's does. On a fresh copy of its own. After every run all
        FADMXX and FADMXY rows are compared with the program's, row by row: figures to the 15
        significant digits a stored decimal keeps, and the stamps by their form (17 digits), as
        the two sides run at other times.
    (b) one year statement: reads the year's counted orders once (TC027 'Y', the four order types
        of both sets, the year's days through the index), groups them by salesperson and rate, and
        prints per salesperson the year quantity of the first set and the year amounts of the
        first and the second set; compared with the figures of the program's Y101, Y102 and Y103
        rows. Also on a fresh copy of its own, though it only reads.
    Also printed: the cost per million orders (median ms / (orders in COPTC / 1e6)).
summary: the program is `salesstats --summary --output - --year Y --month M --week W`, the CSV on
    standard output; the yardstick one set-based statement giving the same rows: the salesperson
    list (every XX005 in FADMXX, CMSMV's name joined), and for each figure column the figure of
    that job's latest run for the period, the latest run found with a grouped MAX of the stamp
    (XX006) per job, joined once, and the annual target. Compared row by row: the number of
    salesperson rows, code, name and each figure as an exact decimal. It reads only: no copy.
trend: the program is `salesstats --trend --measure M --weeks N|--months N --output - ...`; the
    yardstick one statement over the two ranges of days (the N periods, and the chosen period a
    year earlier), each read through the order index, summed per salesperson and day (and rate,
    for an amount) and then per week (strftime numbers a day's week) or per month. Every figure
    (salesperson, period, value) and the totals row are compared.

start: the program is `salesstats --version`, the start of a process that loads what the command
    line needs and no more; the yardstick `sqlite3 -version`, the shell's own start. Each side's
    output must be its one version line.

Timings taken while other work runs on the machine are only as good as its load: read the load
lines before the figures.
"""

import argparse
import csv
import datetime
import filecmp
import io
import os
import pathlib
import re
import resource
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from decimal import Decimal

MINIMUM_RUNS = 11
SHOWN_DIFFERENCES = 5

FIRST_SET = "('3221', '5221')"
SECOND_SET = "('2221', '222U')"
BOTH_SETS = "('3221', '5221', '2221', '222U')"

# The nine jobs in their order: code, period kind, measure, order set.
JOBS = [
    ("W101", "week", "quantity", FIRST_SET),
    ("W102", "week", "amount", FIRST_SET),
    ("W103", "week", "amount", SECOND_SET),
    ("M101", "month", "quantity", FIRST_SET),
    ("M102", "month", "amount", FIRST_SET),
    ("M103", "month", "amount", SECOND_SET),
    ("Y101", "year", "quantity", FIRST_SET),
    ("Y102", "year", "amount", FIRST_SET),
    ("Y103", "year", "amount", SECOND_SET),
]

# The run's stamp as the program writes it on the embedded engine: UTC, yyyymmddhhmmssfff.
STAMP = "replace(strftime('%Y%m%d%H%M%f', 'now'), '.', '')"
STAMP_TOLERANCE_MINUTES = 5

# Exact integer sums: thousandths of a quantity; cents of an amount times millionths of its rate.
QUANTITY_THOUSANDTHS = "CAST(round(TC031 * 1000) AS INTEGER)"
AMOUNT_CENTS = "CAST(round((TC029 + TC030) * 100) AS INTEGER)"
RATE_MILLIONTHS = "CAST(round(TC009 * 1000000) AS INTEGER)"


def cents_of(total):
    """Cents times millionths, rounded to cents half away from zero (integer division truncates)."""
    return (f"CASE WHEN {total} < 0 THEN -((500000 - {total}) / 1000000) "
            f"ELSE ({total} + 500000) / 1000000 END")


# The program keeps SQLite's join Bloom filter off, since it ignores the RTRIM collation of the
# codes; the yardsticks that join do the same.
NO_BLOOM_FILTER = ".testctrl optimizations 0x00080000"

# The shell with no start-up file of the user's, which could change its settings.
SHELL = ["sqlite3", "-init", "/dev/null"]


class Failure(Exception):
    """A side that fails, or an installation that cannot be used: exit status 2."""


def quoted(text):
    return "'" + text.replace("'", "''") + "'"


# ---------------------------------------------------------------------------------------------
# The calendar as the program counts it: week 1 holds 1 January and every Sunday starts the next;
# a week counts only its days within its year.

def weekday(day):
    """1 = Sunday ... 7 = Saturday."""
    return day.isoweekday() % 7 + 1


def week_start(year, week):
    january1 = datetime.date(year, 1, 1)
    return january1 - datetime.timedelta(days=weekday(january1) - 1) + datetime.timedelta(days=7 * (week - 1))


def week_of_year(day):
    return (day.timetuple().tm_yday + weekday(datetime.date(day.year, 1, 1)) - 2) // 7 + 1


def last_of_month(year, month):
    following = datetime.date(year + 1, 1, 1) if month == 12 else datetime.date(year, month + 1, 1)
    return following - datetime.timedelta(days=1)


def period_days(kind, year, value):
    """The first and last day of a week, month or year; None for a week without a day in the year."""
    if kind == "week":
        try:
            start = week_start(year, value)
        except OverflowError:
            return None
        first = max(start, datetime.date(year, 1, 1))
        last = min(start + datetime.timedelta(days=6), datetime.date(year, 12, 31))
        return (first, last) if first <= last else None
    if kind == "month":
        return datetime.date(year, value, 1), last_of_month(year, value)
    return datetime.date(year, 1, 1), datetime.date(year, 12, 31)


def date_texts(days):
    """The days as order dates yyyymmdd; a range that holds no date for no days, as the jobs bind."""
    if days is None:
        return "99999999", "00000000"
    return tuple(f"{day.year:04d}{day.month:02d}{day.day:02d}" for day in days)


def roc_year(year):
    return year - 1911


# ---------------------------------------------------------------------------------------------
# The installation.

class Installation:
    def __init__(self, bindir):
        self.bindir = pathlib.Path(bindir).resolve()
        self.program = self.bindir / "salesstats"
        ini = self.bindir / "salesstats.ini"
        if not os.access(self.program, os.X_OK):
            raise Failure(f"{self.program} is missing: copy the program beside salesstats.ini")
        if not ini.is_file():
            raise Failure(f"{ini} is missing")
        values = {}
        for line in ini.read_text(encoding="utf-8-sig").splitlines():
            key, sep, value = line.partition("=")
            if sep and not line.lstrip().startswith(";"):
                values[key.strip()] = value.strip()
        if "ServerAddress" not in values:
            raise Failure(f"{ini} has no ServerAddress=")
        self.datadir = pathlib.Path(values["ServerAddress"])
        self.company = self._company_code(values.get("WindowsDirectory", str(self.datadir / "windows")))
        self.database = self.datadir / f"{self.company}.db"
        if not self.database.is_file():
            raise Failure(f"{self.database} is missing")
        self.state = tempfile.mkdtemp(prefix="yardsticks-state-")
        self.env = dict(os.environ, XDG_STATE_HOME=self.state, QT_QPA_PLATFORM="offscreen")

    @staticmethod
    def _company_code(windows):
        # The login file's MB001 names the company (its other values are in the ERP's code page).
        try:
            for line in (pathlib.Path(windows) / "Lonin.Ini").read_bytes().splitlines():
                if line.startswith(b"MB001="):
                    return line[6:].decode("latin-1").strip()
        except OSError:
            pass
        return "DEMO"

    def count(self, sql, path=None):
        with read_only(path or self.database) as db:
            return db.execute(sql).fetchone()[0]

    def print_failure_log(self):
        # What the program wrote to its failure log, if anything: a reader should know.
        for folder, _, files in os.walk(self.state):
            for name in files:
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    lines = f.read().splitlines()
                print(f"  the program wrote {len(lines)} lines to its failure log; the last: "
                      f"{lines[-1] if lines else ''}")

    def close(self):
        shutil.rmtree(self.state, ignore_errors=True)


def read_only(path):
    return sqlite3.connect(pathlib.Path(path).resolve().as_uri() + "?mode=ro", uri=True)


def load_average():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "unknown"


# ---------------------------------------------------------------------------------------------
# Timing and comparing.

class Side:
    """One side: a whole process, run again and again; `prepare` runs untimed before each run."""

    def __init__(self, name, argv, stdin=None, env=None, prepare=None):
        self.name, self.argv, self.stdin, self.env, self.prepare = name, argv, stdin, env, prepare
        self.ms, self.cpu_ms = [], []
        self.output = b""

    def run(self):
        if self.prepare:
            self.prepare()
        stdin = open(self.stdin, "rb") if self.stdin else subprocess.DEVNULL
        try:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            done = subprocess.run(self.argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env=self.env)
            elapsed = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
        finally:
            if self.stdin:
                stdin.close()
        if done.returncode != 0:
            raise Failure(f"{self.name} failed with status {done.returncode}: "
                          f"{done.stderr.decode('utf-8', 'replace').strip()}")
        self.ms.append(elapsed * 1e3)
        self.cpu_ms.append((after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1e3)
        self.output = done.stdout

    def minimum(self):
        return min(self.ms)

    def median(self):
        return statistics.median(self.ms)

    def text(self):
        return (f"min {self.minimum():.1f} median {self.median():.1f} ms "
                f"(user+sys median {statistics.median(self.cpu_ms):.0f} ms)")


class Comparison:
    """The rows of one yardstick against the program's, run after run."""

    def __init__(self, label):
        self.label = label
        self.runs = 0
        self.equal = 0

    def check(self, run, differences):
        self.runs += 1
        if not differences:
            self.equal += 1
            return
        if self.runs - self.equal == 1:  # the first run that differs shows its rows
            print(f"  run {run + 1}, {self.label}: {len(differences)} rows differ; the first ones:")
            for line in differences[:SHOWN_DIFFERENCES]:
                print(f"    {line}")

    def text(self):
        return f"rows equal in {self.equal} of {self.runs} runs"


def alternate(sides, runs, after_round):
    """Runs every side `runs` times, the first side of a round turning round by round."""
    for i in range(runs):
        start = i % len(sides)
        for side in sides[start:] + sides[:start]:
            side.run()
        after_round(i)


def measure_line(measure, program, yardstick, comparison):
    return (f"{measure}: program {program.text()}; {yardstick.name} {yardstick.text()}; "
            f"ratio by min {program.minimum() / yardstick.minimum():.2f}, "
            f"by median {program.median() / yardstick.median():.2f}; {comparison.text()}")


def keyed_differences(program, yardstick):
    """Differences between two dicts key -> value, as lines, in key order."""
    lines = []
    for key in sorted(set(program) | set(yardstick)):
        a, b = program.get(key), yardstick.get(key)
        if a != b:
            lines.append(f"{' '.join(map(str, key))}: program {a}, yardstick {b}")
    return lines


def shown(row):
    """A row of cells as one line, "S001|name|12.5|" (an empty cell for nothing)."""
    return "|".join("" if cell is None else str(cell) for cell in row) if isinstance(row, tuple) else row


def listed_differences(program, yardstick):
    """Differences between two lists of rows, position by position."""
    lines = []
    if len(program) != len(yardstick):
        lines.append(f"{len(program)} rows from the program, {len(yardstick)} from the yardstick")
    for i in range(max(len(program), len(yardstick))):
        a = program[i] if i < len(program) else None
        b = yardstick[i] if i < len(yardstick) else None
        if a != b:
            lines.append(f"row {i + 1}: program {shown(a)}, yardstick {shown(b)}")
    return lines


def exact(text):
    """A figure as an exact decimal; None for an empty cell."""
    return Decimal(text) if text != "" else None


def scaled(integer_text, places):
    """A yardstick's integer in thousandths or cents as an exact decimal; None for Null."""
    return Decimal(integer_text).scaleb(-places) if integer_text != "" else None


def csv_rows(data):
    return list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))


def defused(text):
    """A text as the program's CSV writes it: one a spreadsheet would take for a formula gets an
    apostrophe in front."""
    return "'" + text if text and text[0] in "=+-@\t\r" else text


# The program reads the embedded databases through a memory map of the file (PRAGMA mmap_size, in
# the embedded engine's connection); the yardsticks read with the same setting, unless
# --shell-defaults asks for the shell as it comes (a page cache of 2 MB, a read per page).
ENGINE_SETTINGS = ".output /dev/null\nPRAGMA mmap_size = 2147418112;\n.output stdout\n"
SHELL_DEFAULTS = False


def write_script(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(("" if SHELL_DEFAULTS else ENGINE_SETTINGS) + text)
    return path


def header(title, inst, runs, extra):
    orders = inst.count("SELECT count(*) FROM COPTC")
    people = inst.count("SELECT count(*) FROM CMSMV")
    print(f"{title} on {inst.database}: {orders} orders in COPTC, {people} salespeople in CMSMV; {extra}; "
          f"{runs} runs a side, sides alternating")
    print(f"load at start: {load_average()}")
    return orders


def footer(inst, ok):
    inst.print_failure_log()
    print(f"load at end: {load_average()}")
    return 0 if ok else 1


# ---------------------------------------------------------------------------------------------
# jobs

def nine_statements(company, year, month, week):
    """The shell's nine jobs: per job its run record and its figure rows in the program's order,
    in one transaction as the program stores a job, each figure statement reading the period's
    days only."""
    lines = [".bail on"]
    values = {"week": week, "month": month, "year": roc_year(year)}
    for code, kind, measure, orders in JOBS:
        period = values[kind]
        first, last = date_texts(period_days(kind, year, week if kind == "week" else month))
        record = (f"INSERT INTO FADMXY (COMPANY, XY000, XY001, XY002, XY003) "
                  f"VALUES ({quoted(company)}, '1', '{code}', '{year}', {period});")
        if measure == "quantity":
            total, figure = f"SUM({QUANTITY_THOUSANDTHS})", "t / 1000.0"
        else:
            total, figure = f"SUM({AMOUNT_CENTS} * {RATE_MILLIONTHS})", f"({cents_of('t')}) / 100.0"
        figures = (f"INSERT INTO FADMXX (COMPANY, XX000, XX001, XX002, XX003, XX004, XX005, XX006) "
                   f"SELECT {quoted(company)}, '1', '{code}', '{year}', {period}, {figure}, TC006, {STAMP} "
                   f"FROM (SELECT TC006, {total} AS t FROM COPTC WHERE TC027 = 'Y' AND TC001 IN {orders} "
                   f"AND TC003 >= '{first}' AND TC003 <= '{last}' GROUP BY TC006);")
        lines += ["BEGIN IMMEDIATE;", *([record, figures] if kind == "week" else [figures, record]), "COMMIT;"]
    return "\n".join(lines) + "\n"


def year_statement(year):
    """One pass over the year's counted orders of both sets: per salesperson and rate the sums in
    integers, then per salesperson the quantity of the first set (thousandths) and the amounts of
    the first and the second set (cents)."""
    first, last = date_texts(period_days("year", year, 0))
    return f""".bail on
.mode csv
SELECT TC006, q, {cents_of('a1')}, {cents_of('a2')} FROM (
 SELECT TC006, SUM(q) AS q, SUM(a1) AS a1, SUM(a2) AS a2 FROM (
  SELECT TC006,
   SUM(CASE WHEN TC001 IN {FIRST_SET} THEN {QUANTITY_THOUSANDTHS} END) AS q,
   SUM(CASE WHEN TC001 IN {FIRST_SET} THEN {AMOUNT_CENTS} END) * {RATE_MILLIONTHS} AS a1,
   SUM(CASE WHEN TC001 IN {SECOND_SET} THEN {AMOUNT_CENTS} END) * {RATE_MILLIONTHS} AS a2
  FROM COPTC
  WHERE TC001 IN {BOTH_SETS} AND TC003 >= '{first}' AND TC003 <= '{last}' AND TC027 = 'Y'
  GROUP BY TC006, TC009)
 GROUP BY TC006);
"""


def stored_rows(path):
    """Every row of FADMXX and FADMXY in row order, figures to the 15 significant digits a stored
    decimal keeps, a run's stamp by its form (its length, and whether it is all digits)."""
    with read_only(path) as db:
        rows = db.execute(
            "SELECT COMPANY, XX000, XX001, XX002, XX003, typeof(XX004), printf('%!.15g', XX004), XX005, "
            "length(XX006) || ':' || (XX006 NOT GLOB '*[^0-9]*') FROM FADMXX ORDER BY rowid").fetchall()
        rows += db.execute("SELECT COMPANY, XY000, XY001, XY002, XY003 FROM FADMXY ORDER BY rowid").fetchall()
    return ["|".join(str(cell) for cell in row) for row in rows]


def year_figures_of_program(path, after_rowid):
    """The figures of the Y101, Y102 and Y103 rows the program's run added: (job, code) -> value."""
    with read_only(path) as db:
        rows = db.execute(
            "SELECT XX001, XX005, printf('%!.15g', XX004) FROM FADMXX WHERE rowid > ? AND XX000 = '1' "
            "AND XX001 IN ('Y101', 'Y102', 'Y103') AND XX004 IS NOT NULL", (after_rowid,)).fetchall()
    return {(job, code): Decimal(value) for job, code, value in rows}


def year_figures_of_yardstick(output):
    # A Null sum (a salesperson without such orders) is a row the job does not store.
    figures = {}
    for code, quantity, first_amount, second_amount in csv_rows(output):
        for job, text, places in (("Y101", quantity, 3), ("Y102", first_amount, 2), ("Y103", second_amount, 2)):
            if text != "":
                figures[(job, code)] = scaled(text, places)
    return figures


def pristine_copy(inst):
    """The company database as found, kept once beside it; DEMO.db must still be that copy."""
    pristine = inst.datadir / f"{inst.company}.pristine.db"
    if not pristine.exists():
        shutil.copyfile(inst.database, pristine)
    elif not filecmp.cmp(inst.database, pristine, shallow=False):
        raise Failure(f"{inst.database} differs from {pristine}: the demo was written anew or jobs ran on it "
                      f"since; delete {pristine.name} to take the database as it is now")
    return pristine


def run_jobs(args):
    inst = Installation(args.bindir)
    work = None
    pristine = None
    try:
        pristine = pristine_copy(inst)
        work = tempfile.mkdtemp(prefix="yardsticks-", dir=inst.datadir)
        orders = header("jobs", inst, args.runs, f"{args.year} month {args.month} week {args.week}")
        base_rowid = inst.count("SELECT COALESCE(MAX(rowid), 0) FROM FADMXX", pristine)
        copies = {name: os.path.join(work, f"{name}.db") for name in ("nine", "year")}
        program = Side("program", [str(inst.program), "--run-all", "--year", str(args.year), "--month",
                                   str(args.month), "--week", str(args.week)],
                       env=inst.env, prepare=lambda: shutil.copyfile(pristine, inst.database))
        nine = Side("nine statements", SHELL + [copies["nine"]],
                    stdin=write_script(work, "nine.sql", nine_statements(inst.company, args.year, args.month,
                                                                         args.week)),
                    prepare=lambda: shutil.copyfile(pristine, copies["nine"]))
        year = Side("one year statement", SHELL + [copies["year"]],
                    stdin=write_script(work, "year.sql", year_statement(args.year)),
                    prepare=lambda: shutil.copyfile(pristine, copies["year"]))
        nine_rows = Comparison("nine statements, FADMXX and FADMXY")
        year_rows = Comparison("one year statement, Y101 Y102 Y103")

        def compare(i):
            nine_rows.check(i, listed_differences(stored_rows(inst.database), stored_rows(copies["nine"])))
            year_rows.check(i, keyed_differences(year_figures_of_program(inst.database, base_rowid),
                                                 year_figures_of_yardstick(year.output)))

        alternate([program, nine, year], args.runs, compare)
        print(measure_line(f"jobs {orders} orders", program, nine, nine_rows))
        print(measure_line(f"jobs {orders} orders", program, year, year_rows))
        per_million = orders / 1e6
        print(f"cost per million orders (median): program {program.median() / per_million:.1f} ms, "
              f"nine statements {nine.median() / per_million:.1f} ms")
        return footer(inst, nine_rows.equal == nine_rows.runs and year_rows.equal == year_rows.runs)
    finally:
        if pristine and pristine.exists():
            shutil.copyfile(pristine, inst.database)  # the installation as found
        if work:
            shutil.rmtree(work, ignore_errors=True)
        inst.close()


# ---------------------------------------------------------------------------------------------
# summary

# The summary's figure columns in grid order: the job and the header; the target comes last.
SUMMARY_COLUMNS = [("W101", "week", "週數量"), ("W102", "week", "週金額"), ("M101", "month", "月數量"),
                   ("M102", "month", "月金額"), ("Y101", "year", "年數量"), ("Y102", "year", "年金額")]
SUMMARY_HEADERS = ["業務代號", "業務名稱"] + [h for _, _, h in SUMMARY_COLUMNS] + ["年目標值"]
TOTALS_LABEL = "合計"


def summary_statement(company, year, month, week, ceiling):
    """The summary in one statement. The latest run of each job for the period is the greatest
    stamp among its rows (a grouped MAX over the index's period prefix); the figure rows of those
    runs and the target rows are joined to the salesperson list once and spread over the columns.

    Ties: every run is one INSERT with one stamp and one row per salesperson, and runs lie more
    than a millisecond apart, so a job's latest stamp names one row per salesperson; of several
    target rows of a salesperson the first in row order counts, as in the program. Every figure
    row a job stores here carries a stamp, so the program's rule for unstamped rows (the oldest)
    has nothing to decide, and the demo's codes hold no blanks or control characters, so the
    program's trimmed match of a code is plain equality. With `ceiling` the stamps after the
    database's clock plus the tolerance are left out, as the program leaves them out; it is asked
    for only when such a stamp exists (see run_summary). CROSS JOIN keeps the join order: each
    latest run is looked up through the whole index prefix, where the planner would otherwise read
    every figure row by company and kind."""
    values = {"week": week, "month": month, "year": roc_year(year)}
    runs = ", ".join(f"('{job}', {values[kind]})" for job, kind, _ in SUMMARY_COLUMNS)
    stamp_ceiling = (f"\n   AND XX006 <= replace(strftime('%Y%m%d%H%M%f', 'now', "
                     f"'+{STAMP_TOLERANCE_MINUTES} minutes'), '.', '')") if ceiling else ""
    period = f"COMPANY = {quoted(company)} AND XX000 = '1' AND XX002 = '{year}'"
    spread = ",\n ".join(f"MAX(CASE WHEN f.job = '{job}' THEN f.XX004 END)" for job, _, _ in SUMMARY_COLUMNS)
    return f""".bail on
{NO_BLOOM_FILTER}
.mode csv
WITH runs(job, period) AS (VALUES {runs}),
latest AS (
 SELECT XX001 AS job, XX003 AS period, MAX(XX006) AS stamp FROM runs CROSS JOIN FADMXX
 ON {period} AND XX001 = runs.job AND XX003 = runs.period{stamp_ceiling}
 GROUP BY XX001, XX003),
figures AS (
 SELECT f.XX001 AS job, f.XX005, f.XX004 FROM latest CROSS JOIN FADMXX AS f
 ON f.COMPANY = {quoted(company)} AND f.XX000 = '1' AND f.XX001 = latest.job AND f.XX002 = '{year}'
 AND f.XX003 = latest.period AND f.XX006 = latest.stamp
 UNION ALL
 SELECT 'target', XX005, XX004 FROM (SELECT XX005, XX004, MIN(rowid) FROM FADMXX
  WHERE COMPANY = {quoted(company)} AND XX000 = '3' AND XX001 = 'Y101' AND XX002 = '{year}'
  AND XX003 = {roc_year(year)} GROUP BY XX005)),
people AS (SELECT XX005 FROM FADMXX GROUP BY XX005)
SELECT p.XX005, MV002,
 {spread},
 MAX(CASE WHEN f.job = 'target' THEN f.XX004 END)
FROM people AS p LEFT JOIN CMSMV ON MV001 = p.XX005 LEFT JOIN figures AS f ON f.XX005 = p.XX005
GROUP BY p.XX005, MV002
ORDER BY p.XX005, MV002;
"""


def runs_of_period(inst, year, values):
    """What the period's runs hold, for the reader: per figure column the number of runs, and how
    many of them store other figures than the latest run. When none does, choosing another run
    than the latest would give the same rows: the comparison then shows that the figures are
    read right, not that the latest run is the one chosen."""
    counts, telling = [], 0
    with read_only(inst.database) as db:
        for job, kind, _ in SUMMARY_COLUMNS:
            runs = {}
            for stamp, code, value in db.execute(
                    "SELECT COALESCE(XX006, ''), XX005, printf('%!.15g', XX004) FROM FADMXX WHERE COMPANY = ? "
                    "AND XX000 = '1' AND XX001 = ? AND XX002 = ? AND XX003 = ?",
                    (inst.company, job, str(year), values[kind])):
                runs.setdefault(stamp, {})[code] = value
            latest = runs[max(runs)] if runs else None
            telling += sum(1 for figures in runs.values() if figures != latest)
            counts.append(f"{job} {len(runs)}")
    print(f"  runs of the period: {', '.join(counts)}; runs storing other figures than their job's latest: "
          f"{telling}" + ("" if telling else " (so the rows cannot tell the latest run from an earlier one)"))


def summary_rows_of_program(output):
    rows = csv_rows(output)
    if not rows or rows[0] != SUMMARY_HEADERS:
        raise Failure(f"the program's summary CSV does not start with the header {SUMMARY_HEADERS}: "
                      f"{rows[0] if rows else 'nothing'}")
    if rows[-1][:1] != [TOTALS_LABEL]:
        raise Failure("the program's summary CSV does not end with its totals row")
    return [(code, name, *map(exact, figures)) for code, name, *figures in rows[1:-1]]


def summary_rows_of_yardstick(output):
    return [(defused(code), defused(name), *map(exact, figures)) for code, name, *figures in csv_rows(output)]


def run_summary(args):
    inst = Installation(args.bindir)
    work = tempfile.mkdtemp(prefix="yardsticks-")
    try:
        header("summary", inst, args.runs, f"{args.year} month {args.month} week {args.week}")
        # A stamp beyond the database's clock plus the tolerance is what the program's ceiling
        # leaves out. The clock only moves on while the runs go, so when no figure row of the
        # period's jobs lies beyond it now, the ceiling leaves nothing out in any run and the
        # yardstick need not ask for it.
        values = {"week": args.week, "month": args.month, "year": roc_year(args.year)}
        period_runs = " OR ".join(f"(XX001 = '{job}' AND XX003 = {values[kind]})"
                                  for job, kind, _ in SUMMARY_COLUMNS)
        beyond = inst.count(
            f"SELECT count(*) FROM FADMXX WHERE COMPANY = {quoted(inst.company)} AND XX000 = '1' "
            f"AND XX002 = '{args.year}' AND ({period_runs}) AND XX006 > "
            f"replace(strftime('%Y%m%d%H%M%f', 'now', '+{STAMP_TOLERANCE_MINUTES} minutes'), '.', '')")
        runs_of_period(inst, args.year, values)
        if beyond:
            print(f"  {beyond} figure rows are stamped after the clock plus {STAMP_TOLERANCE_MINUTES} minutes: "
                  f"the yardstick leaves them out too")
        state = (os.stat(inst.database).st_size, os.stat(inst.database).st_mtime_ns)
        program = Side("program", [str(inst.program), "--summary", "--output", "-", "--year", str(args.year),
                                   "--month", str(args.month), "--week", str(args.week)], env=inst.env)
        statement = Side("one statement", SHELL + [str(inst.database)],
                         stdin=write_script(work, "summary.sql",
                                            summary_statement(inst.company, args.year, args.month, args.week,
                                                              beyond > 0)))
        rows = Comparison("summary rows")
        counts = set()

        def compare(i):
            shown = summary_rows_of_program(program.output)
            counts.add(len(shown))
            rows.check(i, listed_differences(shown, summary_rows_of_yardstick(statement.output)))

        alternate([program, statement], args.runs, compare)
        print(measure_line(f"summary {'/'.join(map(str, sorted(counts)))} salespeople", program, statement, rows))
        if (os.stat(inst.database).st_size, os.stat(inst.database).st_mtime_ns) != state:
            print(f"  {inst.database} changed while the summary was read")
            return footer(inst, False)
        return footer(inst, rows.equal == rows.runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        inst.close()


# ---------------------------------------------------------------------------------------------
# start

def run_start(args):
    inst = Installation(args.bindir)
    try:
        print(f"start: {args.runs} runs a side, sides alternating")
        print(f"load at start: {load_average()}")
        program = Side("program", [str(inst.program), "--version"], env=inst.env)
        shell = Side("sqlite3 -version", [SHELL[0], "-version"])
        lines = Comparison("version lines")

        def compare(i):
            expected = {"program": rb"salesstats \S+\n", "shell": rb"\d+\.\d+\.\d+ .*\n"}
            faults = [f"{name}: {out!r}" for name, out, pattern in
                      (("program", program.output, expected["program"]), ("shell", shell.output, expected["shell"]))
                      if not re.fullmatch(pattern, out)]
            lines.check(i, faults)

        alternate([program, shell], args.runs, compare)
        print(measure_line("start", program, shell, lines))
        return footer(inst, lines.equal == lines.runs)
    finally:
        inst.close()


# ---------------------------------------------------------------------------------------------
# trend

def previous_period(kind, year, value):
    """The period before, as the program steps back: week 1 follows the last week of the year
    before (at most 53), month 1 follows month 12."""
    if value > 1:
        return year, value - 1
    if kind == "week":
        return year - 1, min(week_of_year(datetime.date(year - 1, 12, 31)), 53)
    return year - 1, 12


def trend_columns(kind, count, year, value, today):
    """The periods oldest first, the year-ago period, and the days each range reads. A chosen period
    not over by today counts to date, and its year-ago period as many days from its own start."""
    periods = [(year, value)]
    while len(periods) < count and periods[-1] > (1, 1):
        periods.append(previous_period(kind, *periods[-1]))
    periods.reverse()
    days = [period_days(kind, y, v) for y, v in periods]
    span = (min(d[0] for d in days if d), max(d[1] for d in days if d))
    year_ago = (year - 1, value)
    year_ago_days = period_days(kind, *year_ago) if year > 1 else None
    chosen = days[-1]
    if chosen and chosen[0] <= today < chosen[1] and year_ago_days:
        year_ago_days = (year_ago_days[0],
                         min(year_ago_days[1], year_ago_days[0] + (today - chosen[0])))
    return periods, year_ago, date_texts(span), date_texts(year_ago_days)


def trend_statement(kind, measure, span, year_ago):
    """Both ranges of days, each read through the order index: per salesperson and day (weeks) or
    month (months), and for an amount per rate too, the sums in integers; then per salesperson,
    year and week or month. The week of a day: week 1 holds 1 January, every Sunday starts the
    next (strftime's day of the year, and the weekday of 1 January). PART 1 is the range, 2 the
    year-ago period; a range longer than a year may hold the year-ago days too."""
    orders = SECOND_SET if measure == "amount2" else FIRST_SET
    quantity = measure == "quantity"
    day = "TC003" if kind == "week" else "substr(TC003, 1, 6)"
    total = (f"SUM({QUANTITY_THOUSANDTHS})" if quantity else f"SUM({AMOUNT_CENTS}) * {RATE_MILLIONTHS}")
    keys = "TC006, k" + ("" if quantity else ", TC009")

    def branch(part, first_last):
        first, last = first_last
        return (f"  SELECT {part} AS part, TC006, {day} AS k, {total} AS t FROM COPTC\n"
                f"  WHERE TC027 = 'Y' AND TC001 IN {orders} AND TC003 >= '{first}' AND TC003 <= '{last}'\n"
                f"  GROUP BY {keys}")

    rows = f"{branch(1, span)}\n  UNION ALL\n{branch(2, year_ago)}"
    year = "CAST(substr(k, 1, 4) AS INTEGER)"
    if kind == "week":
        period = ("(CAST(strftime('%j', substr(k, 1, 4) || '-' || substr(k, 5, 2) || '-' || substr(k, 7, 2)) "
                  "AS INTEGER) + CAST(strftime('%w', substr(k, 1, 4) || '-01-01') AS INTEGER) - 1) / 7 + 1")
    else:
        period = "CAST(substr(k, 5, 2) AS INTEGER)"
    if kind == "month" and quantity:
        # Grouped per salesperson and month already.
        grouped = f" SELECT part, TC006, {year} AS y, {period} AS p, t FROM (\n{rows})"
    else:
        grouped = (f" SELECT part, TC006, y, p, SUM(t) AS t FROM (\n"
                   f"  SELECT part, TC006, {year} AS y, {period} AS p, t FROM (\n{rows}))\n"
                   f" GROUP BY part, TC006, y, p")
    figure = "g.t" if quantity else cents_of("g.t")
    return f""".bail on
{NO_BLOOM_FILTER}
.mode csv
SELECT g.part, g.TC006, n.MV002, g.y, g.p, {figure} FROM (
{grouped}) AS g
LEFT JOIN (SELECT MV001, MIN(MV002) AS MV002 FROM CMSMV GROUP BY MV001) AS n ON n.MV001 = g.TC006;
"""


HEADER_PERIOD = {"week": re.compile(r"(\d+)年第(\d+)週"), "month": re.compile(r"(\d+)年(\d+)月")}


def trend_cells_of_program(output, kind, periods, year_ago):
    """The program's trend CSV: title lines, the header row, a row per salesperson, the totals
    row. Returns the cells (code, name, part, year, period) -> figure and the totals per column;
    the header's periods must be the columns worked out here."""
    rows = csv_rows(output)
    start = next((i for i, row in enumerate(rows) if row[:1] == ["業務代號"]), None)
    if start is None or rows[-1][:1] != [TOTALS_LABEL]:
        raise Failure("the program's trend CSV has no header row or no totals row")
    headers = rows[start]
    columns = [(1, *p) for p in periods] + [(2, *year_ago)]
    shown = []
    for text in headers[2:2 + len(columns)]:
        found = HEADER_PERIOD[kind].search(text)
        shown.append((int(found.group(1)), int(found.group(2))) if found else None)
    if shown != list(periods) + [year_ago] or len(headers) != len(columns) + 3:
        raise Failure(f"the program's trend columns {headers[2:]} are not the periods "
                      f"{list(periods) + [year_ago]} worked out here")
    cells = {}
    for code, name, *figures in rows[start + 1:-1]:
        for column, text in zip(columns, figures):
            if text != "":
                cells[(code, name, *column)] = Decimal(text)
    totals = [exact(text) for text in rows[-1][2:2 + len(columns)]]
    return cells, totals


def trend_cells_of_yardstick(output, places, periods, year_ago):
    """The yardstick's groups that belong to a column, as the program keeps only those (a date of
    another period within the range's days would count in no job), and each column's total."""
    columns = [(1, *p) for p in periods] + [(2, *year_ago)]
    wanted = set(columns)
    cells = {}
    for part, code, name, y, p, figure in csv_rows(output):
        column = (int(part), int(y), int(p))
        if column in wanted and figure != "":
            cells[(defused(code), defused(name), *column)] = scaled(figure, places)
    totals = []
    for column in columns:
        values = [v for key, v in cells.items() if key[2:] == column]
        totals.append(sum(values, Decimal(0)) if values else None)
    return cells, totals


def run_trend(args):
    inst = Installation(args.bindir)
    work = tempfile.mkdtemp(prefix="yardsticks-")
    try:
        kind, count = ("week", args.weeks) if args.weeks else ("month", args.months)
        chosen = args.week if kind == "week" else args.month
        periods, year_ago, span, year_ago_days = trend_columns(kind, count, args.year, chosen,
                                                               datetime.date.today())
        header("trend", inst, args.runs,
               f"{args.measure}, {count} {kind}s ending {args.year} {kind} {chosen}: orders {span[0]} to {span[1]} "
               f"and {year_ago_days[0]} to {year_ago_days[1]}")
        program = Side("program", [str(inst.program), "--trend", "--measure", args.measure,
                                   f"--{kind}s", str(count), "--output", "-", "--year", str(args.year),
                                   "--month", str(args.month), "--week", str(args.week)], env=inst.env)
        statement = Side("one statement", SHELL + [str(inst.database)],
                         stdin=write_script(work, "trend.sql", trend_statement(kind, args.measure, span,
                                                                               year_ago_days)))
        rows = Comparison("trend figures")
        places = 3 if args.measure == "quantity" else 2
        sizes = set()

        def compare(i):
            mine, mine_totals = trend_cells_of_program(program.output, kind, periods, year_ago)
            theirs, their_totals = trend_cells_of_yardstick(statement.output, places, periods, year_ago)
            sizes.add(len(mine))
            differences = keyed_differences(mine, theirs)
            differences += [f"totals of column {c + 3}: program {a}, yardstick {b}"
                            for c, (a, b) in enumerate(zip(mine_totals, their_totals)) if a != b]
            rows.check(i, differences)

        alternate([program, statement], args.runs, compare)
        print(measure_line(f"trend {args.measure} {count} {kind}s, {'/'.join(map(str, sorted(sizes)))} figures",
                           program, statement, rows))
        return footer(inst, rows.equal == rows.runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        inst.close()


# ---------------------------------------------------------------------------------------------

def runs_argument(text):
    runs = int(text)
    if runs < MINIMUM_RUNS:
        raise argparse.ArgumentTypeError(f"at least {MINIMUM_RUNS} runs a side, not {runs}")
    return runs


def year_argument(text):
    # As the program takes --year: digits without a sign or leading zero, 1 to 9999.
    if not re.fullmatch(r"[1-9][0-9]{0,3}", text):
        raise argparse.ArgumentTypeError(f"a year from 1 to 9999, not {text}")
    return int(text)


def bounded(low, high):
    def parse(text):
        value = int(text)
        if not low <= value <= high:
            raise argparse.ArgumentTypeError(f"{low} to {high}, not {value}")
        return value
    return parse


def main():
    parser = argparse.ArgumentParser(description="salesstats against sqlite3 shell yardsticks, whole processes",
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)

    def command(name, run, year, month, week):
        sub = commands.add_parser(name)
        sub.add_argument("bindir", help="the installation: salesstats and salesstats.ini")
        sub.add_argument("--year", type=year_argument, default=year)
        sub.add_argument("--month", type=bounded(1, 12), default=month)
        sub.add_argument("--week", type=bounded(1, 53), default=week)
        sub.add_argument("--runs", type=runs_argument, default=MINIMUM_RUNS,
                         help=f"runs a side, at least {MINIMUM_RUNS}")
        sub.add_argument("--shell-defaults", action="store_true",
                         help="the yardsticks without the program's memory map of the file")
        sub.set_defaults(run=run)
        return sub

    command("start", run_start, 2026, 6, 25)
    command("jobs", run_jobs, 2026, 6, 25)
    command("summary", run_summary, 2026, 6, 25)
    # The trend counts a period that is not over by today to date; the default period lies in the
    # past (the demo's orders end on 2026-12-15), so every column counts whole periods.
    trend = command("trend", run_trend, 2026, 10, 40)
    ranges = trend.add_mutually_exclusive_group(required=True)
    ranges.add_argument("--weeks", type=bounded(1, 106))
    ranges.add_argument("--months", type=bounded(1, 24))
    trend.add_argument("--measure", choices=["quantity", "amount", "amount2"], default="amount")
    args = parser.parse_args()
    global SHELL_DEFAULTS
    SHELL_DEFAULTS = args.shell_defaults
    try:
        return args.run(args)
    except Failure as e:
        print(f"yardsticks: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
