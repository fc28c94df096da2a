#!/usr/bin/env python3
"""Runs one SQL script of tests/sql_scripts through `rkdb sql` and compares what each statement does
with what the script says it must do.

    run_script.py RKDB SCRIPT WORKDIR

The script is run on a fresh database file WORKDIR/script.rkdb made by `rkdb create`. A statement
ends with a ";" at the end of a line; the comment lines right before it say what it must do:

    -- ok N            it succeeds and prints "N rows affected" ("1 row affected")
    -- error C         it fails with the engine's error code C
    -- rows            it returns these rows: the lines after it, "-- " and the values separated
    -- A | B           by "|" (blanks around them dropped), the column names first; NULL is written
    -- 1 | NULL        NULL

Every statement needs one of them. Statements run in one `rkdb sql -f` process up to and including
each statement that must fail (so a transaction spans the statements between), its output
compared with what the annotations give. Before a statement that must fail (outside a
transaction) every table's rows and definition are read; after it they must be the same, and
`rkdb check` must find the file sound. The file is checked once more at the end.

Exit code 0 when everything matches; otherwise 1 with the differences on standard error.
"""

import os
import re
import subprocess
import sys
import tempfile


class Statement:
    def __init__(self, line, text, kind, value):
        self.line = line  # line of the script where the statement starts
        self.text = text
        self.kind = kind  # "ok", "error" or "rows"
        self.value = value  # rows affected, error code, or the expected rows (lists of texts)

    def expected_output(self):
        if self.kind == "ok":
            return "%d %s affected\n" % (self.value, "row" if self.value == 1 else "rows")
        if self.kind == "rows":
            return "".join("\t".join(row) + "\n" for row in self.value)
        return ""


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def parse_script(path):
    statements = []
    annotation = None
    text_lines = []
    start = 0
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if not text_lines:
            if not stripped:
                continue
            if stripped.startswith("--"):
                body = stripped[2:].strip()
                m = re.fullmatch(r"ok (\d+)", body)
                if m:
                    annotation = ("ok", int(m.group(1)))
                    continue
                m = re.fullmatch(r"error (\d+)", body)
                if m:
                    annotation = ("error", int(m.group(1)))
                    continue
                if body == "rows":
                    annotation = ("rows", [])
                    continue
                if annotation is not None and annotation[0] == "rows":
                    annotation[1].append([cell.strip() for cell in body.split("|")])
                # any other comment is a remark
                continue
            start = number
        text_lines.append(line)
        if stripped.endswith(";"):
            if annotation is None:
                fail("%s:%d: the statement says nothing of what it must do" % (path, start))
            if annotation[0] == "rows" and not annotation[1]:
                fail("%s:%d: '-- rows' without the column names" % (path, start))
            text = "\n".join(text_lines).rstrip()[:-1]
            statements.append(Statement(start, text, annotation[0], annotation[1]))
            annotation = None
            text_lines = []
    if text_lines:
        fail("%s:%d: a statement without its closing ';'" % (path, start))
    return statements


class Runner:
    def __init__(self, rkdb, database, workdir):
        self.rkdb = rkdb
        self.database = database
        self.workdir = workdir
        self.problems = []

    def rkdb_run(self, args, stdin=None):
        return subprocess.run([self.rkdb] + args, input=stdin, capture_output=True, text=True, timeout=240)

    def sql(self, text):
        result = self.rkdb_run(["sql", self.database, "--format", "tsv", "--null", "NULL", "-c", text])
        if result.returncode != 0:
            fail("reading the database failed: %s\n%s" % (text, result.stderr))
        return result.stdout

    def snapshot(self):
        """Every table's definition and rows (sorted), as texts."""
        listing = self.rkdb_run(["tables", self.database])
        if listing.returncode != 0:
            fail("rkdb tables failed:\n" + listing.stderr)
        state = {}
        for line in listing.stdout.splitlines():
            name = line.rsplit(":", 1)[0]
            schema = self.rkdb_run(["schema", self.database, name])
            rows = self.sql("select * from [%s]" % name).splitlines()
            state[name] = (schema.stdout, rows[:1] + sorted(rows[1:]))
        return state

    def check_file(self, where):
        result = self.rkdb_run(["check", self.database])
        if result.returncode != 0:
            self.problems.append("%s: rkdb check finds the file damaged:\n%s%s" % (where, result.stdout, result.stderr))

    def run_batch(self, statements):
        """Runs the statements as one script; the last may be one that must fail."""
        if not statements:
            return
        script = "".join(s.text + ";\n" for s in statements)
        path = os.path.join(self.workdir, "batch.sql")
        with open(path, "w", encoding="utf-8") as f:
            f.write(script)
        result = self.rkdb_run(["sql", self.database, "--format", "tsv", "--null", "NULL", "-f", path])
        expected = "".join(s.expected_output() for s in statements)
        last = statements[-1]
        where = "line %d" % last.line
        if last.kind == "error":
            m = re.search(r"Native error: *(\d+)\s*$", result.stderr)
            code = int(m.group(1)) if m else None
            if result.returncode != 1 or code != last.value:
                self.problems.append(
                    "%s: expected error %d, got exit code %d and\n%s" % (where, last.value, result.returncode, result.stderr)
                )
                return
            # the failing statement is the last of the script: the message names its line
            failing_line = script.count("\n", 0, script.rfind(last.text)) + 1
            if not result.stderr.startswith("line %d: " % failing_line):
                self.problems.append("%s: the error is reported for another statement:\n%s" % (where, result.stderr))
        elif result.returncode != 0:
            self.problems.append("%s: failed:\n%s" % (where, result.stderr))
            return
        if result.stdout != expected:
            first = statements[0].line
            self.problems.append(
                "lines %d-%d: output differs\n--- expected\n%s--- printed\n%s" % (first, last.line, expected, result.stdout)
            )


def in_transaction_after(statement, open_now):
    words = statement.text.split()
    first = words[0].lower() if words else ""
    if first == "start":
        return True
    if first in ("commit", "rollback"):
        return False
    return open_now


def main():
    if len(sys.argv) != 4:
        fail("usage: run_script.py RKDB SCRIPT WORKDIR")
    rkdb, script, workdir = sys.argv[1:]
    os.makedirs(workdir, exist_ok=True)
    work = tempfile.mkdtemp(dir=workdir)
    database = os.path.join(work, "script.rkdb")
    runner = Runner(rkdb, database, work)
    created = runner.rkdb_run(["create", database])
    if created.returncode != 0:
        fail("rkdb create failed:\n" + created.stderr)
    statements = parse_script(script)
    pending = []
    transaction = False
    for statement in statements:
        if statement.kind != "error":
            pending.append(statement)
            transaction = in_transaction_after(statement, transaction)
            continue
        before = None
        if not transaction:
            runner.run_batch(pending)
            pending = []
            before = runner.snapshot()
        runner.run_batch(pending + [statement])
        pending = []
        # the process ended: a transaction it had open ended with it
        transaction = False
        if before is not None:
            after = runner.snapshot()
            if after != before:
                runner.problems.append("line %d: the failed statement changed the data" % statement.line)
            runner.check_file("after line %d" % statement.line)
    runner.run_batch(pending)
    runner.check_file("at the end")
    if runner.problems:
        fail("%s:\n%s" % (script, "\n".join(runner.problems)))
    print("%s: %d statements as expected" % (os.path.basename(script), len(statements)))


if __name__ == "__main__":
    main()
