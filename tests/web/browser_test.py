#!/usr/bin/python3
"""The browser face in a real browser: Debian's Chromium, driven headless by Selenium, signs in on
the embedded demo site by its one-time link and on the stand-in SQL Server with a SQL login, and
reads what a user reads. The figures must be the command line's; no page may trip its own
Content-Security-Policy or show a script error; every page is saved as a screenshot
($SALESSTATS_SCREENSHOTS) for a person to look at."""

import csv
import glob
import io
import os
import pathlib
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest
import zipfile
from decimal import Decimal

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sites  # noqa: E402

SCREENSHOTS = pathlib.Path(os.environ.get("SALESSTATS_SCREENSHOTS", tempfile.gettempdir() + "/web-screenshots"))


def browser(profile, downloads, language="zh-TW"):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    # As the machine allows it: no sandbox for root, no network of its own beside the site.
    for argument in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", f"--user-data-dir={profile}", "--window-size=1366,900",
                     "--ignore-certificate-errors", f"--lang={language}"]:
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"intl.accept_languages": language,
                                              "download.default_directory": str(downloads),
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def number(text):
    text = text.replace(",", "").strip()
    return Decimal(text) if text else None


def table_rows(driver, body_only=True):
    rows = []
    selector = "table.figures tbody tr" if body_only else "table.figures tr"
    for row in driver.find_elements(By.CSS_SELECTOR, selector):
        rows.append([cell.text for cell in row.find_elements(By.CSS_SELECTOR, "th, td")])
    return rows


class BrowserCase(unittest.TestCase):
    def setUp(self):
        self.profile = tempfile.mkdtemp(prefix="chromium-")
        self.downloads = pathlib.Path(tempfile.mkdtemp(prefix="downloads-"))
        SCREENSHOTS.mkdir(parents=True, exist_ok=True)

    def tearDown(self):
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.downloads, ignore_errors=True)

    def look(self, driver, name):
        driver.save_screenshot(str(SCREENSHOTS / f"{name}.png"))

    def assert_no_console_errors(self, driver):
        # A Content-Security-Policy violation or a script error shows as a SEVERE entry.
        entries = [e for e in driver.get_log("browser") if e["level"] == "SEVERE" or "Content Security" in e["message"]]
        self.assertEqual(entries, [])


class EmbeddedBrowserTest(BrowserCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = sites.temporary_folder("browser-test-")
        cls.site = sites.EmbeddedSite(cls.folder).start()

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_pages_show_the_command_lines_figures(self):
        driver = browser(self.profile, self.downloads)
        try:
            driver.get(self.site.next_link())
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "table.figures"))
            self.look(driver, "summary")
            self.assert_no_console_errors(driver)
            self.assertEqual(driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), "zh-Hant")
            # The markup in S001's name is text on the page, and no script of it ran.
            self.assertIn("<b>王</b><script>alert('x')</script>", driver.find_element(By.TAG_NAME, "body").text)
            with self.assertRaises(NoAlertPresentException):
                driver.switch_to.alert.text
            period = dict(p.split("=") for p in driver.find_element(
                By.CSS_SELECTOR, "a[href^='/summary.csv']").get_attribute("href").split("?")[1].split("&"))
            arguments = ["--year", period["year"], "--month", period["month"], "--week", period["week"]]

            # The summary's cells are --summary's, each figure as the exact decimal.
            command = self.site.run("--summary", "--output", "-", *arguments)
            self.assertEqual(command.returncode, 0, command.stderr)
            expected = list(csv.reader(io.StringIO(command.stdout.decode("utf-8-sig"))))[2:-1]  # after title and headers
            shown = table_rows(driver)
            self.assertEqual(len(shown), len(expected))
            for got, want in zip(shown, expected):
                self.assertEqual(got[:2], [want[0], want[1].lstrip("'")])
                self.assertEqual([number(c) for c in got[2:]], [number(c) for c in want[2:]])

            # One click from a figure to the orders behind it, whose total is the figure.
            link = driver.find_element(By.CSS_SELECTOR, "table.figures tbody tr td a")
            figure = number(link.text)
            link.send_keys(Keys.ENTER)  # by keyboard, as a user may
            WebDriverWait(driver, 30).until(lambda d: "/orders" in d.current_url)
            self.look(driver, "orders")
            totals = driver.find_elements(By.CSS_SELECTOR, "table.figures tfoot td")
            self.assertEqual(number(totals[-2].text), figure)
            self.assert_no_console_errors(driver)

            # The trend, with its chart drawn, equals --trend.
            driver.get(self.site.base + "/trend?" + "&".join(f"{k}={v}" for k, v in period.items()) +
                       "&measure=quantity&range=w13")
            WebDriverWait(driver, 30).until(lambda d: d.execute_script("return !!window.salesstatsChart"))
            self.look(driver, "trend")
            self.assert_no_console_errors(driver)
            self.assertGreater(driver.execute_script("return window.salesstatsChart.data.datasets.length"), 1)
            command = self.site.run("--trend", "--measure", "quantity", "--weeks", "13", "--output", "-", *arguments)
            self.assertEqual(command.returncode, 0, command.stderr)
            lines = list(csv.reader(io.StringIO(command.stdout.decode("utf-8-sig"))))
            header = next(i for i, line in enumerate(lines) if line and line[0] == "業務代號")
            want_rows = lines[header + 1:-1]
            got_rows = table_rows(driver)
            self.assertEqual(len(got_rows), len(want_rows))
            for got, want in zip(got_rows, want_rows):
                self.assertEqual(got[0], want[0])
                self.assertEqual([number(c) for c in got[2:-1]], [number(c) for c in want[2:-1]])

            # Attainment with its chart.
            driver.find_element(By.LINK_TEXT, "業績達成率").click()
            WebDriverWait(driver, 30).until(lambda d: d.execute_script("return !!window.salesstatsChart"))
            self.look(driver, "attainment")
            self.assert_no_console_errors(driver)

            # The summary's workbook, downloaded and read back: the command line's sheet.
            driver.find_element(By.LINK_TEXT, "銷售統計表").click()
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "table.figures"))
            driver.find_element(By.CSS_SELECTOR, "a[href^='/summary.xlsx']").click()
            deadline = time.monotonic() + 30
            while not glob.glob(str(self.downloads / "*.xlsx")) and time.monotonic() < deadline:
                time.sleep(0.2)
            downloaded = glob.glob(str(self.downloads / "*.xlsx"))
            self.assertEqual(len(downloaded), 1)
            written = os.path.join(self.folder, "summary.xlsx")
            self.assertEqual(self.site.run("--summary", "--output", written, *arguments).returncode, 0)
            with zipfile.ZipFile(downloaded[0]) as a, zipfile.ZipFile(written) as b:
                self.assertEqual(a.read("xl/worksheets/sheet1.xml"), b.read("xl/worksheets/sheet1.xml"))
                self.assertEqual(a.read("xl/sharedStrings.xml"), b.read("xl/sharedStrings.xml"))

            # Signing out by keyboard ends the session.
            driver.find_element(By.CSS_SELECTOR, "form.user button").send_keys(Keys.ENTER)
            WebDriverWait(driver, 30).until(lambda d: d.current_url.endswith("/sign-in"))
            driver.get(self.site.base + "/summary")
            self.assertTrue(driver.current_url.endswith("/sign-in"))
        finally:
            driver.quit()

    def run_jobs(self, driver, which="all"):
        """From the jobs page, for the default period: the confirmation page, then Run; the
        confirmation page's list of jobs."""
        driver.find_element(By.LINK_TEXT, "執行統計作業").click()
        WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.NAME, "jobs"))
        driver.find_element(By.CSS_SELECTOR, f"select[name=jobs] option[value='{which}']").click()
        driver.find_element(By.CSS_SELECTOR, "main form button[type=submit]").click()
        WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "ol.jobs"))
        listed = [item.text for item in driver.find_elements(By.CSS_SELECTOR, "ol.jobs li")]
        self.look(driver, "jobs-confirm")
        driver.find_element(By.XPATH, "//main//form//button[text()='執行']").click()
        WebDriverWait(driver, 30).until(lambda d: d.current_url.endswith("/jobs/progress"))
        return listed

    def states(self, driver):
        return [row[1] for row in table_rows(driver)]

    @staticmethod
    def follow(driver, seconds):
        """A wait on the progress page, whose script replaces its rows and status as the batch goes on:
        an element read the moment it is replaced is read again."""
        return WebDriverWait(driver, seconds, ignored_exceptions=(StaleElementReferenceException,))

    def test_the_jobs_run_from_the_browser_and_stop_ends_the_running_one(self):
        database = self.site.data / "DEMO.db"
        driver = browser(self.profile, self.downloads)
        try:
            driver.get(self.site.next_link())
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "table.figures"))
            driver.find_element(By.LINK_TEXT, "執行統計作業").click()
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.NAME, "jobs"))
            self.look(driver, "jobs")
            codes = [o.get_attribute("value") for o in driver.find_elements(By.CSS_SELECTOR, "select[name=jobs] option")]
            self.assertEqual(codes[0], "all")
            codes = codes[1:]
            self.assertEqual(len(codes), 9)
            period = dict(p.split("=") for p in driver.find_element(
                By.CSS_SELECTOR, "nav a[href^='/summary']").get_attribute("href").split("?")[1].split("&"))
            arguments = ["--year", period["year"], "--month", period["month"], "--week", period["week"]]

            # The third job is slow (its run record's trigger counts for minutes), so that Stop
            # meets it running.
            slow = codes[2]
            with sqlite3.connect(database) as db:
                db.execute("CREATE TABLE SLOW (N INTEGER)")
                db.execute(f"CREATE TRIGGER SLOW_RUN AFTER INSERT ON FADMXY WHEN NEW.XY001 = '{slow}' BEGIN "
                           "INSERT INTO SLOW WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C "
                           "WHERE I < 5000000000) SELECT COUNT(*) FROM C; END")
                runs_before = dict(db.execute("SELECT XY001, COUNT(*) FROM FADMXY GROUP BY XY001"))
                figures_before = db.execute("SELECT MAX(rowid) FROM FADMXX").fetchone()[0]
            try:
                listed = self.run_jobs(driver)
                self.assertEqual(len(listed), 9)
                self.assertTrue(all(f"{period['year']}" in item for item in listed), listed)
                # The page follows the batch without being loaded again.
                driver.execute_script("window.samePage = true")
                self.follow(driver, 60).until(lambda d: self.states(d)[:3] == ["已儲存", "已儲存", "執行中…"])
                self.look(driver, "jobs-running")
                self.assertTrue(driver.execute_script("return window.samePage === true"))
                self.assertRegex(table_rows(driver)[0][2], r"^新增 \d+ 筆$")
                driver.find_element(By.CSS_SELECTOR, "form.stop button").click()
                self.follow(driver, 30).until(
                    lambda d: d.find_element(By.CSS_SELECTOR, "[role=status]").text.startswith("批次已停止"))
                self.look(driver, "jobs-stopped")
                self.assert_no_console_errors(driver)
                self.assertEqual(self.states(driver), ["已儲存", "已儲存", "已中止，未儲存"] + ["未執行"] * 6)
                self.assertEqual(driver.find_elements(By.CSS_SELECTOR, "form.stop"), [])
            finally:
                with sqlite3.connect(database) as db:
                    db.execute("DROP TRIGGER SLOW_RUN")
            # The stopped job rolled back whole; the two before it keep what they stored.
            with sqlite3.connect(database) as db:
                runs_after = dict(db.execute("SELECT XY001, COUNT(*) FROM FADMXY GROUP BY XY001"))
                added = {code: runs_after.get(code, 0) - runs_before.get(code, 0) for code in codes}
                self.assertEqual(added, {code: 1 if code in codes[:2] else 0 for code in codes})
                stored = {row[0] for row in db.execute("SELECT DISTINCT XX001 FROM FADMXX WHERE rowid > ?",
                                                       (figures_before,))}
                self.assertEqual(stored, set(codes[:2]))
                self.assertEqual(db.execute("SELECT COUNT(*) FROM SLOW").fetchone()[0], 0)

            # The whole list again, to the end: the rows the browser's batch stored are those that
            # --run-all stores for the same period.
            with sqlite3.connect(database) as db:
                mark = db.execute("SELECT MAX(rowid) FROM FADMXX").fetchone()[0]
            self.run_jobs(driver)
            self.follow(driver, 60).until(
                lambda d: d.find_element(By.CSS_SELECTOR, "[role=status]").text == "批次完成：9 個作業已儲存，0 個失敗")
            self.look(driver, "jobs-done")
            self.assertEqual(self.states(driver), ["已儲存"] * 9)
            with sqlite3.connect(database) as db:
                figures = "SELECT XX000, XX001, XX002, XX003, XX004, XX005 FROM FADMXX WHERE rowid > ? ORDER BY rowid"
                from_browser = db.execute(figures, (mark,)).fetchall()
                mark = db.execute("SELECT MAX(rowid) FROM FADMXX").fetchone()[0]
            command = self.site.run("--run-all", *arguments)
            self.assertEqual(command.returncode, 0, command.stderr)
            with sqlite3.connect(database) as db:
                from_command_line = db.execute(figures, (mark,)).fetchall()
            self.assertGreater(len(from_browser), 0)
            self.assertEqual(from_browser, from_command_line)
        finally:
            driver.quit()

    def test_english_pages_for_an_english_browser(self):
        driver = browser(self.profile, self.downloads, language="en-US")
        try:
            driver.get(self.site.next_link())
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "table.figures"))
            self.assertEqual(driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), "en")
            self.assertIn("Sign out", driver.find_element(By.CSS_SELECTOR, "form.user").text)
            self.look(driver, "summary-english")
            driver.find_element(By.LINK_TEXT, "Trend").click()
            WebDriverWait(driver, 30).until(lambda d: d.execute_script("return !!window.salesstatsChart"))
            self.look(driver, "trend-english")
            self.assert_no_console_errors(driver)
        finally:
            driver.quit()


class SqlServerBrowserTest(BrowserCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = sites.temporary_folder("browser-sql-")
        cls.site = sites.SqlServerSite(cls.folder)
        cls.site.start()

    @classmethod
    def tearDownClass(cls):
        cls.site.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def sign_in(self, driver, login, password):
        driver.get(self.site.base + "/sign-in")
        driver.find_element(By.NAME, "login").send_keys(login)
        field = driver.find_element(By.NAME, "password")
        field.send_keys(password)
        field.send_keys(Keys.ENTER)

    def test_a_sql_login_signs_in_and_reads_its_figures(self):
        driver = browser(self.profile, self.downloads)
        try:
            self.sign_in(driver, "reader", "not-the-password")
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "p.problem"))
            self.assertEqual(driver.find_element(By.CSS_SELECTOR, "p.problem").text, "登入名稱或密碼不正確。")
            self.look(driver, "sign-in-refused")
            self.sign_in(driver, "reader", "Reader-pw-1")
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.CSS_SELECTOR, "table.figures"))
            self.look(driver, "summary-sqlserver")
            self.assert_no_console_errors(driver)
            with self.assertRaises(NoAlertPresentException):
                driver.switch_to.alert.text
            shown = table_rows(driver)
            expected = self.site.description["summaryRows"]
            self.assertEqual(len(shown), len(expected))
            for got, want in zip(shown, expected):
                self.assertEqual(got[:2], want[:2])
                self.assertEqual([number(c) for c in got[2:]],
                                 [Decimal(v) if v is not None else None for v in want[2:]])
            # The session cookie is out of script's reach.
            self.assertEqual(driver.execute_script("return document.cookie"), "")
        finally:
            driver.quit()

    def test_a_login_without_the_right_sees_the_databases_refusal(self):
        driver = browser(self.profile, self.downloads)
        try:
            self.sign_in(driver, "limited", "Limited-pw-2")
            WebDriverWait(driver, 30).until(lambda d: "/summary" in d.current_url)
            WebDriverWait(driver, 30).until(lambda d: d.find_elements(By.TAG_NAME, "h1"))
            self.look(driver, "summary-refused")
            body = driver.find_element(By.TAG_NAME, "main").text
            self.assertIn("The SELECT permission was denied on the object 'FADMXX'", body)
            self.assertEqual(driver.find_elements(By.CSS_SELECTOR, "table.figures"), [])
        finally:
            driver.quit()


if __name__ == "__main__":
    unittest.main(verbosity=2)
