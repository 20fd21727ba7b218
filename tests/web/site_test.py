#!/usr/bin/python3
"""The browser face as a security officer checks a web site, over HTTP from a client of its own:
the real salesstats --serve on the embedded demo databases (plain HTTP on loopback, one-time
sign-in links) and on the stand-in SQL Server (TLS, each user's own SQL login)."""

import csv
import datetime
import io
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sites  # noqa: E402

SECURITY_HEADERS = {
    "Content-Security-Policy": "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                               "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'",
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
    "X-Frame-Options": "DENY",
}


def session_cookie(answer):
    for cookie in answer.all("Set-Cookie"):
        if cookie.startswith("__Host-salesstats="):
            return cookie
    return None


def batch_state(client, until, seconds=60):
    """The batch's progress as the page's script reads it, once `until` holds for it."""
    deadline = time.monotonic() + seconds
    while True:
        answer = client.get("/jobs/status")
        assert answer.status == 200, answer.status
        state = json.loads(answer.body)
        if until(state):
            return state
        if time.monotonic() > deadline:
            raise AssertionError(f"the batch never got there: {state}")
        time.sleep(0.1)


def counting_for(seconds):
    """How far SQLite counts in a recursive statement in about `seconds` on this machine."""
    counted = 2_000_000
    with sqlite3.connect(":memory:") as db:
        started = time.monotonic()
        db.execute("WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C WHERE I < ?) "
                   "SELECT COUNT(*) FROM C", (counted,)).fetchone()
        took = time.monotonic() - started
    return int(counted * seconds / max(took, 1e-3))


def start_batch(client, jobs="all", **period):
    token = client.form_token(client.get("/summary"))
    answer = client.post("/jobs/run", {"csrf": token, "jobs": jobs, **period})
    assert answer.status == 303 and answer.header("Location") == "/jobs/progress", (answer.status, answer.text)


class SignedInClients(unittest.TestCase):
    """A suite on one site whose cases sign clients in: each case's sessions end with it, so that
    the site's MaxSessions is never reached by the cases before."""

    def setUp(self):
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            token = client.form_token(client.get("/summary"))
            if token:
                client.post("/sign-out", {"csrf": token})

    def kept(self, client, answer):
        """`client`, signed in by `answer`, ended with the case."""
        self.assertEqual(answer.status, 303, answer.text)
        self.clients.append(client)
        return client


class EmbeddedSiteTest(SignedInClients):
    @classmethod
    def setUpClass(cls):
        cls.folder = sites.temporary_folder("site-test-")
        cls.site = sites.EmbeddedSite(cls.folder, "MaxSessions=4\n").start()

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def signed_in(self):
        client = sites.Client(self.site.base)
        return self.kept(client, client.get(self.site.next_link()))

    def test_every_answer_carries_the_security_headers(self):
        client = self.signed_in()
        anonymous = sites.Client(self.site.base)
        cases = [(anonymous, "GET", "/sign-in", 200), (anonymous, "GET", "/summary", 303),
                 (anonymous, "GET", "/static/site.css", 200), (anonymous, "GET", "/static/chart.min.js", 200),
                 (anonymous, "POST", "/sign-out", 403), (anonymous, "DELETE", "/summary", 405),
                 (client, "GET", "/summary", 200), (client, "GET", "/trend", 200), (client, "GET", "/attainment", 200),
                 (client, "GET", "/no-such-page", 404), (client, "GET", "/summary?year=20x6", 400),
                 (client, "GET", "/summary.csv", 200), (client, "HEAD", "/summary", 200)]
        for who, method, path, status in cases:
            with self.subTest(method=method, path=path):
                answer = who.request(method, path, body={} if method == "POST" else None)
                self.assertEqual(answer.status, status)
                for name, value in SECURITY_HEADERS.items():
                    self.assertEqual(answer.header(name), value, name)
                self.assertIsNone(answer.header("Server"))
                self.assertIsNone(answer.header("Strict-Transport-Security"))  # plain HTTP on loopback
                # A page of figures may be kept by the browser only to be asked again (ETag);
                # nothing else but the site's own files may be kept at all.
                figures = status == 200 and path in ("/summary", "/trend", "/attainment")
                if not path.startswith("/static/"):
                    self.assertEqual(answer.header("Cache-Control"), "private, no-cache" if figures else "no-store")

    def test_a_sign_in_link_serves_once_and_the_session_cookie_is_strict(self):
        client = sites.Client(self.site.base)
        link = self.site.next_link()
        client.cookies["__Host-salesstats"] = "f" * 64  # an id handed to the user beforehand
        answer = client.get(link)
        self.assertEqual(answer.status, 303)
        self.assertEqual(answer.header("Location"), "/summary")
        cookie = session_cookie(answer)
        self.assertRegex(cookie, r"^__Host-salesstats=[0-9a-f]{64}; Path=/; Secure; HttpOnly; SameSite=Strict$")
        self.assertNotEqual(client.cookies["__Host-salesstats"], "f" * 64)
        self.assertEqual(client.get("/summary").status, 200)
        again = sites.Client(self.site.base).get(link)
        self.assertEqual(again.status, 403)
        self.assertIsNone(session_cookie(again))
        self.clients.append(client)
        # Each sign-in a new id.
        other = self.signed_in()
        self.assertNotEqual(other.cookies["__Host-salesstats"], client.cookies["__Host-salesstats"])

    def test_a_form_without_its_token_changes_nothing_and_a_signed_out_session_is_gone(self):
        client = self.signed_in()
        page = client.get("/summary")
        token = client.form_token(page)
        self.assertRegex(token, r"^[0-9a-f]{64}$")
        cases = [({}, {}), ({"csrf": "0" * 64}, {}), ({"csrf": token}, {"Origin": "http://evil.example"})]
        for fields, headers in cases:
            with self.subTest(fields=fields, headers=headers):
                self.assertEqual(client.post("/sign-out", fields, headers).status, 403)
                self.assertEqual(client.get("/summary").status, 200)
        stolen = dict(client.cookies)
        answer = client.post("/sign-out", {"csrf": token})
        self.assertEqual(answer.status, 303)
        self.assertEqual(answer.header("Location"), "/sign-in")
        thief = sites.Client(self.site.base)
        thief.cookies = stolen
        self.assertEqual(thief.get("/summary").status, 303)
        self.assertIn("signed out", self.site.failure_log())

    def test_stored_names_show_as_text(self):
        client = self.signed_in()
        page = client.get("/summary").text
        self.assertIn("&lt;b&gt;王&lt;/b&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;", page)
        self.assertNotIn("<script>alert", page)
        self.assertNotIn("<b>王</b>", page)
        trend = client.get("/trend").text
        self.assertNotIn("<script>alert", trend)
        self.assertIn("\\u003cscript\\u003e", trend)  # in the chart's data, as JSON that no parser runs

    def test_hidden_characters_in_names_show_as_marks(self):
        client = self.signed_in()
        for path in ("/summary", "/trend", "/attainment"):
            page = client.get(path).text
            with self.subTest(path=path):
                for character in sites.HIDDEN_CHARACTERS:
                    self.assertNotIn(character, page)
                self.assertNotIn("王\r明", page)
            for code, (_, shown) in sites.HIDDEN_NAMES.items():
                with self.subTest(path=path, code=code):
                    self.assertIn(f'<th scope="row">{code}</th><td>{shown}</td>', page)
            if path == "/attainment":  # the pace it measures against, named
                self.assertIn("進度依平均分配<br>平均分配：進度目標 = 年目標值 × ", page)

    def test_oversized_requests_and_slow_clients_are_cut_off(self):
        host = self.site.base.split("://")[1]
        header = b"GET /sign-in HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 9000 + b"\r\n\r\n"
        received, _ = sites.raw_exchange(host, header)
        self.assertTrue(received.startswith(b"HTTP/1.1 431"), received[:60])
        body = b"x" * (64 * 1024 + 1)
        post = (b"POST /sign-in HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        received, _ = sites.raw_exchange(host, post)
        self.assertTrue(received.startswith(b"HTTP/1.1 413"), received[:60])
        # Half a request line, then nothing: the server closes within its request time-out (10 s).
        received, seconds = sites.raw_exchange(host, b"GET /sign-in HTT", seconds=30)
        self.assertIsNotNone(seconds)
        self.assertLess(seconds, 20)
        self.assertEqual(received, b"")

    def test_the_downloads_are_the_command_lines_files(self):
        client = self.signed_in()
        page = client.get("/summary").text
        query = re.search(r'href="/summary\.csv\?([^"]+)"', page).group(1).replace("&amp;", "&")
        fields = dict(p.split("=") for p in query.split("&"))
        period = ["--year", fields["year"], "--month", fields["month"], "--week", fields["week"]]
        csv_answer = client.get("/summary.csv?" + query)
        self.assertEqual(csv_answer.status, 200)
        self.assertIn("attachment;", csv_answer.header("Content-Disposition"))
        self.assertIn("filename*=UTF-8''", csv_answer.header("Content-Disposition"))
        command = self.site.run("--summary", "--output", "-", *period)
        self.assertEqual(command.returncode, 0, command.stderr)
        self.assertEqual(csv_answer.body, command.stdout)
        xlsx_answer = client.get("/summary.xlsx?" + query)
        path = os.path.join(self.folder, "summary.xlsx")
        self.assertEqual(self.site.run("--summary", "--output", path, *period).returncode, 0)
        with zipfile.ZipFile(io.BytesIO(xlsx_answer.body)) as downloaded, zipfile.ZipFile(path) as written:
            for part in ("xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"):
                self.assertEqual(downloaded.read(part), written.read(part), part)
        trend = client.get("/trend.csv?" + query + "&measure=quantity&range=w13")
        command = self.site.run("--trend", "--measure", "quantity", "--weeks", "13", "--output", "-", *period)
        self.assertEqual(command.returncode, 0, command.stderr)
        # The title rows name the figures' date; the rest is the same table.
        self.assertEqual(list(csv.reader(io.StringIO(trend.body.decode("utf-8-sig"))))[2:],
                         list(csv.reader(io.StringIO(command.stdout.decode("utf-8-sig"))))[2:])

    def test_a_kept_page_is_revalidated_and_read_again_once_a_job_stores(self):
        first, second = self.signed_in(), self.signed_in()
        page = first.get("/summary")
        tag = page.header("ETag")
        self.assertRegex(tag, r'^"[0-9a-f]{32}"$')
        self.assertEqual(page.header("Cache-Control"), "private, no-cache")
        again = first.get("/summary", headers={"If-None-Match": tag})
        self.assertEqual(again.status, 304)
        self.assertEqual(again.body, b"")
        self.assertEqual(again.header("ETag"), tag)
        self.assertEqual(again.header("Content-Security-Policy"), SECURITY_HEADERS["Content-Security-Policy"])
        # Another user's tag differs (the page names its user), and is not taken.
        self.assertEqual(second.get("/summary", headers={"If-None-Match": tag}).status, 200)
        # A new order, and the batch from the command line: the next read is fresh for both users.
        query = re.search(r'href="/summary\.csv\?([^"]+)"', page.text).group(1).replace("&amp;", "&")
        fields = dict(p.split("=") for p in query.split("&"))
        year, month, week = int(fields["year"]), int(fields["month"]), int(fields["week"])
        start = datetime.date(year, 1, 1)
        first_sunday = start - datetime.timedelta(days=(start.weekday() + 1) % 7)
        order_day = max(first_sunday + datetime.timedelta(weeks=week - 1, days=2), start)
        with sqlite3.connect(self.site.data / "DEMO.db") as db:
            db.execute("INSERT INTO COPTC (TC001, TC002, TC003, TC006, TC009, TC027, TC029, TC030, TC031) "
                       "VALUES ('3221', 'LATE1', ?, 'S002', 1, 'Y', 1, 0, 1000000)", (order_day.strftime("%Y%m%d"),))
        ran = self.site.run("--run-all", "--year", str(year), "--month", str(month), "--week", str(week))
        self.assertEqual(ran.returncode, 0, ran.stderr)
        fresh = first.get("/summary", headers={"If-None-Match": tag})
        self.assertEqual(fresh.status, 200)
        self.assertNotEqual(fresh.header("ETag"), tag)
        s002 = lambda text: re.search(r'<th scope="row">S002</th>.*?</tr>', text).group(0)
        self.assertNotEqual(s002(fresh.text), s002(page.text))
        self.assertEqual(s002(second.get("/summary").text), s002(fresh.text))

    def test_a_command_line_batch_waits_for_the_browsers_and_never_interleaves(self):
        client = self.signed_in()
        jobs = client.get("/jobs")
        self.assertEqual(jobs.status, 200)
        codes = re.findall(r'<option value="([A-Z][A-Z0-9]*)"', jobs.text)
        self.assertEqual(len(codes), 9)
        database = self.site.data / "DEMO.db"
        # The browser's first job takes a few seconds, its run record's trigger counting, so that the
        # command line starts while the browser's batch holds the company; far within the statements'
        # 30 s time-out however loaded the machine.
        with sqlite3.connect(database) as db:
            db.execute("CREATE TABLE SLOW_COUNT (N INTEGER)")
            db.execute(f"CREATE TRIGGER SLOW_FIRST AFTER INSERT ON FADMXY WHEN NEW.XY001 = '{codes[0]}' BEGIN "
                       "INSERT INTO SLOW_COUNT WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C "
                       "WHERE I < 10000000) SELECT COUNT(*) FROM C; END")
            mark = db.execute("SELECT MAX(rowid) FROM FADMXY").fetchone()[0]
        try:
            start_batch(client)
            batch_state(client, lambda s: s["items"][0]["state"] == "執行中…")
            command = self.site.run("--run-all")
            self.assertEqual(command.returncode, 0, command.stderr.decode())
            self.assertIn("瀏覽器", command.stderr.decode())  # it said whose batch it waited for
            state = batch_state(client, lambda s: s["ended"])
            self.assertEqual(state["status"], "批次完成：9 個作業已儲存，0 個失敗", self.site.failure_log())
        finally:
            with sqlite3.connect(database) as db:
                db.execute("DROP TRIGGER SLOW_FIRST")
        with sqlite3.connect(database) as db:
            ran = [row[0] for row in db.execute("SELECT XY001 FROM FADMXY WHERE rowid > ? ORDER BY rowid", (mark,))]
        self.assertEqual(ran, codes + codes)

    def test_english_for_a_browser_that_asks_for_it(self):
        client = self.signed_in()
        client.language = "en-GB,en;q=0.9,zh-TW;q=0.5"
        page = client.get("/summary").text
        self.assertIn('<html lang="en">', page)
        self.assertIn("Sign out", page)
        self.assertIn("Download Excel", page)
        client.language = "zh-TW,en;q=0.5"
        self.assertIn("登出", client.get("/summary").text)

    def test_past_its_most_sessions_the_site_says_it_is_busy(self):
        clients = []
        while True:
            client = sites.Client(self.site.base)
            answer = client.get(self.site.next_link())
            if answer.status != 303:
                break
            clients.append(client)
            self.clients.append(client)
            self.assertLess(len(clients), 10)
        self.assertEqual(answer.status, 503)
        self.assertIn("網站忙碌", answer.text)
        self.assertIn("turned away", self.site.failure_log())


class IdleSessionTest(unittest.TestCase):
    def test_an_idle_session_ends_unless_its_batch_runs(self):
        folder = sites.temporary_folder("site-idle-")
        site = sites.EmbeddedSite(folder, "SessionIdleMinutes=1\n").start()
        try:
            client = sites.Client(site.base)
            self.assertEqual(client.get(site.next_link()).status, 303)
            self.assertEqual(client.get("/summary").status, 200)
            # Another user's batch of forty jobs, each taking a few seconds (well inside the
            # statement time-out, which would end the batch), and whose browser is closed.
            with sqlite3.connect(site.data / "ERPSYS.db") as db:
                db.executemany("INSERT INTO FCMSFL (FL000, FL001, FL002) VALUES ('40', 'W101', 'slow')",
                               [()] * 40)
            runner = sites.Client(site.base)
            self.assertEqual(runner.get(site.next_link()).status, 303)
            with sqlite3.connect(site.data / "DEMO.db") as db:
                db.execute("CREATE TABLE SLOW (N INTEGER)")
                db.execute("CREATE TRIGGER SLOW_RUN AFTER INSERT ON FADMXY BEGIN "
                           "INSERT INTO SLOW WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C "
                           f"WHERE I < {counting_for(6)}) SELECT COUNT(*) FROM C; END")
            start_batch(runner)
            batch_state(runner, lambda s: s["items"][0]["state"] == "執行中…")
            time.sleep(62)
            answer = client.get("/summary")
            self.assertEqual(answer.status, 303)
            self.assertEqual(answer.header("Location"), "/sign-in")
            self.assertIn("(idle)", site.failure_log())
            state = runner.get("/jobs/status")
            self.assertEqual(state.status, 200)
            self.assertFalse(json.loads(state.body)["ended"])
            runner.post("/jobs/stop", {"csrf": runner.form_token(runner.get("/jobs/progress"))})
            self.assertTrue(batch_state(runner, lambda s: s["ended"])["status"].startswith("批次已停止"))
        finally:
            site.stop()
            shutil.rmtree(folder, ignore_errors=True)


class ListenerTest(unittest.TestCase):
    def test_plain_http_is_refused_off_loopback(self):
        folder = sites.temporary_folder("site-listen-")
        try:
            site = sites.EmbeddedSite(folder)
            settings = site.bin / "salesstats.ini"
            text = settings.read_text(encoding="utf-8").replace("Listen=127.0.0.1:0", "Listen=0.0.0.0:0")
            settings.write_text(text, encoding="utf-8")
            done = subprocess.run([str(site.bin / "salesstats"), "--serve"], capture_output=True,
                                  env=site.environment(), timeout=60)
            self.assertEqual(done.returncode, 2)
            self.assertIn("Certificate", done.stderr.decode())
            self.assertIn("PrivateKey", done.stderr.decode())
            self.assertNotIn(b"serving on", done.stdout)
        finally:
            shutil.rmtree(folder, ignore_errors=True)


class SqlServerSiteTest(SignedInClients):
    @classmethod
    def setUpClass(cls):
        cls.folder = sites.temporary_folder("site-sql-")
        cls.site = sites.SqlServerSite(cls.folder)
        cls.site.start()

    @classmethod
    def tearDownClass(cls):
        cls.site.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def signed_in(self, login, password):
        client = sites.Client(self.site.base)
        return self.kept(client, client.sign_in(login, password))

    def test_a_refused_sign_in_is_neutral_and_slowed_after_five(self):
        client = sites.Client(self.site.base)
        messages = set()
        for login, password in [("reader", "wrong"), ("nobody", "Reader-pw-1"), ("reader", "wrong"),
                                ("reader", "wrong"), ("reader", "wrong")]:
            start = time.monotonic()
            answer = client.sign_in(login, password)
            self.assertLess(time.monotonic() - start, 5)
            self.assertEqual(answer.status, 200)
            messages.add(re.search(r'<p class="problem" role="alert">([^<]*)</p>', answer.text).group(1))
            self.assertIsNone(session_cookie(answer))
        self.assertEqual(messages, {"登入名稱或密碼不正確。"})
        # The sixth try of the login waits, right password or not.
        start = time.monotonic()
        answer = client.sign_in("reader", "Reader-pw-1")
        self.assertGreaterEqual(time.monotonic() - start, 1.0)
        self.assertEqual(answer.status, 303)
        self.clients.append(client)
        log = self.site.failure_log()
        self.assertIn("reader signed in", log)
        self.assertIn("was not signed in", log)
        for password in ("Reader-pw-1", "Limited-pw-2", "wrong"):
            self.assertNotIn(password, log)
            self.assertNotIn(password, "\n".join(self.site.output.lines + self.site.errors.lines))

    def test_each_user_reads_with_their_own_login(self):
        reader = self.signed_in("reader", "Reader-pw-1")
        page = reader.get("/summary")
        self.assertEqual(page.status, 200)
        self.assertIn("1,234,567.50", page.text)
        self.assertIn("&lt;b&gt;林&lt;/b&gt;&lt;script&gt;alert(1)&lt;/script&gt;", page.text)
        self.assertEqual(page.header("Strict-Transport-Security"), "max-age=31536000")
        # The figures reader read are kept, but "limited", whom the database refuses them, gets the
        # refusal, never reader's page.
        limited = self.signed_in("limited", "Limited-pw-2")
        refused = limited.get("/summary")
        self.assertIn("The SELECT permission was denied on the object &#39;FADMXX&#39;", refused.text)
        self.assertNotIn("1,234,567.50", refused.text)
        # A second reader is answered from the kept figures after its own version read.
        other = self.signed_in("reader", "Reader-pw-1")
        before = self.site.requests()
        self.assertIn("1,234,567.50", other.get("/summary").text)
        after = self.site.requests()
        self.assertEqual(after["summaryUsers"], before["summaryUsers"])
        self.assertEqual(len(after["versionUsers"]), len(before["versionUsers"]) + 1)
        self.assertEqual(after["versionUsers"][-1], "reader")
        self.assertIn("limited", after["versionUsers"])

    def test_only_a_login_that_may_add_rows_runs_the_jobs(self):
        reader = self.signed_in("reader", "Reader-pw-1")
        self.assertIn('href="/jobs', reader.get("/summary").text)
        self.assertEqual(reader.get("/jobs").status, 200)
        limited = self.signed_in("limited", "Limited-pw-2")
        self.assertNotIn('href="/jobs', limited.get("/summary").text)
        self.assertEqual(limited.get("/jobs").status, 403)
        self.assertEqual(limited.get("/jobs/confirm?jobs=all").status, 403)
        # A run forged past the missing button: the database refuses each job, and the page says so.
        start_batch(limited)
        state = batch_state(limited, lambda s: s["ended"])
        self.assertEqual(state["status"], "批次完成：0 個作業已儲存，9 個失敗")
        for item in state["items"]:
            self.assertEqual(item["state"], "失敗，未儲存")
            self.assertIn("The INSERT permission was denied on the object 'FADMXY'", item["detail"])
        self.assertIn("limited: 0 jobs stored, 9 failed", self.site.failure_log())

    def test_a_second_batch_of_the_company_is_refused_naming_the_first(self):
        first, second = self.signed_in("reader", "Reader-pw-1"), self.signed_in("reader", "Reader-pw-1")
        start_batch(first)
        batch_state(first, lambda s: s["items"][0]["state"] != "等候中")
        start_batch(second, jobs="M101")
        refused = batch_state(second, lambda s: s["ended"])
        self.assertRegex(refused["status"],
                         r"^批次未執行：另一個批次正在執行（瀏覽器（reader），在 .+，自 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d 起）。$")
        self.assertEqual([item["state"] for item in refused["items"]], ["未執行"])
        done = batch_state(first, lambda s: s["ended"])
        self.assertEqual(done["status"], "批次完成：9 個作業已儲存，0 個失敗")
        # Once the first has ended, the second may run.
        start_batch(second, jobs="M101")
        self.assertEqual(batch_state(second, lambda s: s["ended"])["status"], "批次完成：1 個作業已儲存，0 個失敗")

    def test_only_tls_1_2_and_later(self):
        host = self.site.base.split("://")[1]
        for version, accepted in [("-tls1_1", False), ("-tls1_2", True), ("-tls1_3", True)]:
            with self.subTest(version=version):
                done = subprocess.run(["openssl", "s_client", "-brief", version, "-cipher", "DEFAULT:@SECLEVEL=0",
                                       "-connect", host], input=b"", capture_output=True, timeout=30)
                self.assertEqual(done.returncode == 0, accepted, done.stderr.decode(errors="replace"))
        received, _ = sites.raw_exchange(host, b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertFalse(received.startswith(b"HTTP/"), received[:40])


if __name__ == "__main__":
    unittest.main(verbosity=2)
