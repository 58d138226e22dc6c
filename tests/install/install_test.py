#!/usr/bin/python3
"""The installed program: `cmake --install` into a temporary prefix, then the prefix moved
elsewhere, as a user would find it.

- every program and file lands where the desktop and the shell look for it;
- the installed quorvel-cli reads a demo database through the reader in PREFIX/libexec/quorvel,
  from the data folder when the current directory has none, as json and csv for scripts;
- every program answers --version with the project's version, and --help;
- the desktop entry and the AppStream data pass desktop-file-validate and appstreamcli;
- the bash completion answers what quorvel-cli takes, and every command and option that
  `quorvel-cli --help` lists has its completion and its entry in the manual page;
- the committed icons are what quorvel-skin-gen draws today;
- the Debian package made by cpack holds the copyright (machine-readable format), the changelog
  and a manual page for every program, keeps its description within 80 columns, and lintian
  finds no error in it.

    install_test.py --build BUILD --source SOURCE --version VERSION --skin-gen QUORVEL_SKIN_GEN
"""

import argparse
import configparser
import csv
import gzip
import io
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ARGS = None
PROGRAMS = ["quorvel", "quorvel-cli", "quorvel-pricedb", "quorvel-update-server"]
ICON_SIDES = [48, 128, 256]


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


class InstalledQuorvel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quorvel-install-")
        staged = os.path.join(cls.tmp, "staged")
        done = run(["cmake", "--install", ARGS.build, "--prefix", staged])
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)
        # Wherever the prefix ends up, the programs find their reader from where they are.
        cls.prefix = os.path.join(cls.tmp, "moved", "usr")
        os.makedirs(os.path.dirname(cls.prefix))
        os.rename(staged, cls.prefix)
        cls.env = {k: v for k, v in os.environ.items() if k != "QUORVEL_MDB_READER"}
        cls.env["LC_ALL"] = "C.UTF-8"
        cls.env["QT_QPA_PLATFORM"] = "offscreen"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def desktop_entry(self):
        folder = self.path("share", "applications")
        entries = [name for name in os.listdir(folder) if name.endswith(".desktop")]
        self.assertEqual(len(entries), 1, entries)
        return os.path.join(folder, entries[0])

    def metainfo(self):
        folder = self.path("share", "metainfo")
        files = [name for name in os.listdir(folder) if name.endswith(".metainfo.xml")]
        self.assertEqual(len(files), 1, files)
        return os.path.join(folder, files[0])

    def test_files_land_where_the_desktop_and_shell_look(self):
        for program in PROGRAMS:
            self.assertTrue(os.access(self.path("bin", program), os.X_OK), program)
        self.assertTrue(os.access(self.path("libexec", "quorvel", "quorvel-mdb-reader"), os.X_OK))
        self.assertFalse(os.path.exists(self.path("bin", "quorvel-mdb-reader")))

        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.desktop_entry(), encoding="utf-8")
        self.assertEqual(entry["Desktop Entry"]["Exec"], "quorvel")
        icon = entry["Desktop Entry"]["Icon"]
        hicolor = self.path("share", "icons", "hicolor")
        for side in ICON_SIDES:
            png = os.path.join(hicolor, f"{side}x{side}", "apps", icon + ".png")
            self.assertEqual(png_size(png), (side, side), png)
        svg = ET.parse(os.path.join(hicolor, "scalable", "apps", icon + ".svg")).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertTrue(svg.get("viewBox"))

        component = ET.parse(self.metainfo()).getroot()
        self.assertEqual(component.findtext("launchable"), os.path.basename(self.desktop_entry()))
        self.assertEqual(component.findtext("id") + ".metainfo.xml", os.path.basename(self.metainfo()))

        for page in PROGRAMS:
            with gzip.open(self.path("share", "man", "man1", page + ".1.gz"), "rt", encoding="utf-8") as f:
                text = f.read()
            self.assertTrue(text.startswith(".TH "), page)
            self.assertIn(ARGS.version, text.splitlines()[0])
        self.assertTrue(os.path.isfile(self.path("share", "bash-completion", "completions", "quorvel-cli")))

        doc = self.path("share", "doc", "quorvel")
        with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
            copyright = f.read()
        self.assertTrue(copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright, r"\nFiles: \*\nCopyright: .+\nLicense: .+")
        # Every licence a Files paragraph names has its text, in place or in a paragraph of its own.
        paragraphs = [dict(re.findall(r"^([A-Za-z-]+):(.*(?:\n .*)*)", p, re.M)) for p in copyright.split("\n\n")]
        texts = {p["License"].split("\n")[0].strip() for p in paragraphs if "License" in p and "\n" in p["License"]}
        for p in paragraphs:
            if "Files" in p:
                self.assertIn(p["License"].strip().split("\n")[0], texts, p["Files"])
        with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as f:
            self.assertTrue(f.readline().startswith(f"quorvel ({ARGS.version}) "))

    def test_installed_cli_reads_a_demo_database_through_the_installed_reader(self):
        # A stand-in reader that notes each start and hands over to the installed one: proof that
        # the one in this prefix was found, not the one the build left in the build tree.
        reader = self.path("libexec", "quorvel", "quorvel-mdb-reader")
        log = os.path.join(self.tmp, "reader.log")
        os.rename(reader, reader + ".real")
        try:
            with open(reader, "w") as f:
                f.write('#!/bin/sh\necho "$0" >> "$QUORVEL_TEST_READER_LOG"\nexec "$0.real" "$@"\n')
            os.chmod(reader, 0o755)
            env = dict(self.env, QUORVEL_TEST_READER_LOG=log)
            db = os.path.join(self.tmp, "demo.mdb")
            made = run([self.path("bin", "quorvel-pricedb"), "demo", db, "--products", "40"], env=env)
            self.assertEqual(made.returncode, 0, made.stderr)
            info = run([self.path("bin", "quorvel-cli"), "--db", db, "info"], env=env, cwd=self.tmp)
            self.assertEqual(info.returncode, 0, info.stderr)
            self.assertIn("products\t40\n", info.stdout)
            # From the current directory, as the window reads it.
            shutil.copy(db, os.path.join(self.tmp, "price.mdb"))
            search = run([self.path("bin", "quorvel-cli"), "search", "*"], env=env, cwd=self.tmp)
            self.assertEqual(search.returncode, 0, search.stderr)
            self.assertEqual(len(search.stdout.splitlines()), 41)
            with open(log) as f:
                self.assertEqual(f.read().splitlines(), [reader, reader])
        finally:
            os.replace(reader + ".real", reader)

    def test_installed_cli_serves_scripts_from_the_data_folder(self):
        data = os.path.join(self.tmp, "scripts", "data")
        empty = os.path.join(self.tmp, "scripts", "empty")
        os.makedirs(os.path.join(data, "Quorvel"))
        os.makedirs(empty)
        # A data home and settings of this test's own: the user's DataDir must not choose.
        env = dict(self.env, XDG_DATA_HOME=data, XDG_CONFIG_HOME=os.path.join(self.tmp, "scripts", "config"))
        db = os.path.join(data, "Quorvel", "price.mdb")
        made = run([self.path("bin", "quorvel-pricedb"), "demo", db, "--products", "40"], env=env)
        self.assertEqual(made.returncode, 0, made.stderr)
        cli = self.path("bin", "quorvel-cli")

        # From a folder without price.mdb, as from the menu: the data folder's list.
        found = run([cli, "search", "*", "--format", "json"], env=env, cwd=empty)
        self.assertEqual(found.returncode, 0, found.stderr)
        rows = json.loads(found.stdout)
        self.assertEqual(len(rows), 40)
        titles = ["序列", "产品名称", "型号规格", "单位", "装箱数", "面价(元)"]
        for n, row in enumerate(rows, 1):
            self.assertEqual(list(row), titles)
            self.assertEqual(row["序列"], n)
            self.assertIsInstance(row["装箱数"], int)
            self.assertIsInstance(row["面价(元)"], (int, float))
            self.assertIsInstance(row["产品名称"], str)
            self.assertIsInstance(row["型号规格"], str)

        # The same rows as csv, read back by Python's csv module, and under --data-dir.
        # (Bytes: a text run would turn the CRLF line ends into plain ones.)
        shown = subprocess.run([cli, "--data-dir", os.path.join(data, "Quorvel"), "search", "*", "--format=csv"],
                               capture_output=True, timeout=120, env=env, cwd=self.tmp)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        text = shown.stdout.decode("utf-8")
        self.assertEqual(text.count("\r\n"), 41)
        table = list(csv.reader(io.StringIO(text, newline="")))
        self.assertEqual(table[0], titles)
        self.assertEqual([[str(row[t]) if t != "面价(元)" else "%.2f" % row[t] for t in titles] for row in rows],
                         table[1:])

        # A missing list is named with the reason.
        missing = run([cli, "--data-dir", empty, "info"], env=env)
        self.assertEqual(missing.returncode, 1)
        self.assertIn(f"cannot open {empty}/price.mdb: 文件不存在 (No such file or directory)", missing.stderr)

    def test_every_program_answers_version_and_help(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                version = run([self.path("bin", program), "--version"], env=self.env)
                self.assertEqual((version.returncode, version.stdout), (0, f"{program} {ARGS.version}\n"))
                shown = run([self.path("bin", program), "--help"], env=self.env)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertTrue(shown.stdout.startswith("usage: " + program + " "), shown.stdout)
                self.assertIn("--version", shown.stdout)

    def test_debian_package_meets_policy(self):
        out = os.path.join(self.tmp, "package")
        made = run(["cpack", "-G", "DEB", "--config", os.path.join(ARGS.build, "CPackConfig.cmake"), "-B", out])
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        self.assertEqual(len(debs), 1, debs)
        deb = os.path.join(out, debs[0])

        listed = run(["dpkg-deb", "--contents", deb])
        self.assertEqual(listed.returncode, 0, listed.stderr)
        files = {line.split()[-1].lstrip(".") for line in listed.stdout.splitlines()}
        for needed in ["/usr/share/doc/quorvel/copyright", "/usr/share/doc/quorvel/changelog.gz"] + \
                [f"/usr/share/man/man1/{program}.1.gz" for program in PROGRAMS]:
            self.assertIn(needed, files)

        description = run(["dpkg-deb", "--field", deb, "Description"]).stdout.splitlines()
        self.assertGreater(len(description), 3)
        for line in description:
            self.assertLessEqual(len(line), 80, line)

        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed")
        checked = run(["lintian", "--tag-display-limit", "0", deb])
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E: ")]
        self.assertEqual(errors, [], checked.stdout)

    def test_desktop_entry_and_appstream_data_validate(self):
        entry = run(["desktop-file-validate", self.desktop_entry()])
        self.assertEqual((entry.returncode, entry.stdout + entry.stderr), (0, ""))
        data = run(["appstreamcli", "validate", "--no-net", "--no-color", self.metainfo()])
        self.assertEqual(data.returncode, 0, data.stdout + data.stderr)

    def test_bash_completion(self):
        folder = os.path.join(self.tmp, "completion")
        os.makedirs(os.path.join(folder, "sub"), exist_ok=True)
        for name in ["alpha.mdb", "beta.xls"]:
            open(os.path.join(folder, name), "w").close()
        cases = [
            ("quorvel-cli --", "--db --data-dir --server --ca --help --version"),
            ("quorvel-cli --db x.mdb du", "dump"),
            ("quorvel-cli --server=https://x/ ch", "changes check-update"),
            ("quorvel-cli --server http://x/ ch", "changes check-update"),
            ("quorvel-cli dump ", "new history texts"),
            ("quorvel-cli dump new --", "--exact --format"),
            ("quorvel-cli dump new ", ""),
            ("quorvel-cli --db ", "alpha.mdb beta.xls sub"),
            ("quorvel-cli --db=al", "alpha.mdb"),
            ("quorvel-cli export --", "--search --changes --replace"),
            ("quorvel-cli export b", "beta.xls"),
            ("quorvel-cli export b.xls --search ", ""),
            ("quorvel-cli export --search x a", "alpha.mdb"),
            ("quorvel-cli search ", ""),
            ("quorvel-cli fi", "find"),
            ("quorvel-cli find --", "--changes --sort --format"),
            ("quorvel-cli find dlq --sort ", ""),
            ("quorvel-cli find --sort 2 ", ""),
            ("quorvel-cli quote --customer al ", "alpha.mdb beta.xls sub"),
            ("quorvel-cli quote a.csv --xlsx b", "beta.xls"),
            ("quorvel-cli quote a.csv --rate ", ""),
            ("quorvel-cli quote a.csv b", ""),
            ("quorvel-cli --data-dir ", "sub"),
            ("quorvel-cli --data-dir=s", "sub"),
            ("quorvel-cli --data-dir sub i", "info issuer"),
            ("quorvel-cli search --", "--format"),
            ("quorvel-cli search x --format ", "tsv csv json"),
            ("quorvel-cli changes --format=j", "json"),
            ("quorvel-cli dump --format csv ", "new history texts"),
            ("quorvel-cli config ", "list get set unset"),
            ("quorvel-cli config list ", ""),
            ("quorvel-cli config set Ex", "ExportFolder"),
            ("quorvel-cli config set ExportFolder ", "sub"),
            ("quorvel-cli config set UpdateCaFile al", "alpha.mdb"),
            ("quorvel-cli config set TaxRate ", ""),
            ("quorvel-cli serve --port ", ""),
            ("quorvel-cli issuer ", "set show"),
            ("quorvel-cli issuer show ", ""),
            ("quorvel-cli issuer set name x ", self.ISSUER_KEYS),
            ("quorvel-cli issuer set name ", ""),
            ("quorvel-cli issuer set name x stamp ", "alpha.mdb beta.xls sub"),
            ("quorvel-cli customer ", "add list"),
            ("quorvel-cli customer add ", ""),
            ("quorvel-cli customer add x --contact y --rate 9 ", ""),
            ("quorvel-cli customer list --", ""),
            ("quorvel-cli quote a.csv --number ", "auto"),
            ("quorvel-cli quote a.csv --number=a", "auto"),
            ("quorvel-cli quote a.csv --delivery x b", ""),
            ("quorvel-cli quote --tax-excluded a", "alpha.mdb"),
        ]
        # The settings it offers are the ones quorvel-cli names.
        usage = run([self.path("bin", "quorvel-cli"), "config"], env=self.env)
        keys = [line for line in usage.stderr.splitlines() if line.startswith("settings: ")]
        self.assertEqual(len(keys), 1, usage.stderr)
        cases.append(("quorvel-cli config get ", keys[0].removeprefix("settings: ")))
        # And the issuer's keys are the ones it names.
        self.assertIn(f"keys: {self.ISSUER_KEYS})", self.cli_help())
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(sorted(self.complete(line, folder)), sorted(expected.split()))

    ISSUER_KEYS = "name address contact phone email taxid bank account logo stamp"

    def complete(self, line, cwd):
        """What the installed completion offers for line, typed at its end in cwd."""
        script = self.path("share", "bash-completion", "completions", "quorvel-cli")
        shown = run(["bash", "--norc", "--noprofile", "-c",
                     'source "$1"; COMP_LINE=$2; COMP_POINT=${#2}; _quorvel_cli; '
                     'printf "%s\\n" "${COMPREPLY[@]}"', "bash", script, line], cwd=cwd)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        return shown.stdout.split()

    def cli_help(self):
        shown = run([self.path("bin", "quorvel-cli"), "--help"], env=self.env)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        return shown.stdout

    def test_every_command_of_the_help_has_completion_and_manual_entry(self):
        # The commands as --help lists them, "  quorvel-cli [--db FILE] [global options] NAME ...",
        # a synopsis going on over lines indented further; each with the options it takes.
        synopses = {}
        name = None
        for line in self.cli_help().splitlines():
            head = re.match(r"  quorvel-cli \[--db FILE\] (?:\[[^]]*\] )*([a-z][a-z-]*)(.*)", line)
            if head:
                name = head.group(1)
                synopses[name] = head.group(2)
            elif name and line.startswith("        "):
                synopses[name] += line
            else:
                name = None
        self.assertIn("quote", synopses)
        options = {name: set(re.findall(r"--[a-z][a-z-]*", synopsis)) for name, synopsis in synopses.items()}

        # Where a command's options are offered: after the words that come before them.
        before_options = {"customer": "customer add x "}
        self.assertEqual(sorted(self.complete("quorvel-cli ", self.tmp)), sorted(synopses))
        for name, wanted in options.items():
            line = "quorvel-cli " + before_options.get(name, name + " ") + "--"
            self.assertEqual(set(self.complete(line, self.tmp)), wanted, line)

        if shutil.which("man") is None:
            self.skipTest("man is not installed")
        page = self.path("share", "man", "man1", "quorvel-cli.1.gz")
        env = {k: v for k, v in self.env.items() if k != "MAN_KEEP_FORMATTING"}
        shown = run(["man", "-l", page], env=dict(env, MANWIDTH="250"))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        commands = shown.stdout.split("\nCOMMANDS\n", 1)[1].split("\nEXIT STATUS\n", 1)[0]
        # An entry starts at the first indentation; its text goes on below, indented further.
        entries = {}
        name = None
        for line in commands.splitlines():
            if re.match(r" {7}\S", line):
                name = line.split()[0]
                entries.setdefault(name, "")
            if name:
                entries[name] += line + "\n"

        for name, wanted in options.items():
            with self.subTest(command=name):
                self.assertTrue(name in entries, f"quorvel-cli(1) has no entry for {name}")
                for option in wanted:
                    self.assertIn(option, entries[name], f"quorvel-cli(1) does not name {option} under {name}")

    def test_icons_are_what_the_generator_draws(self):
        drawn = os.path.join(self.tmp, "icons")
        made = run([ARGS.skin_gen, "--icons", drawn], env=self.env)
        self.assertEqual(made.returncode, 0, made.stderr)
        committed = os.path.join(ARGS.source, "packaging", "icons")
        names = sorted(os.listdir(drawn))
        self.assertEqual(names, sorted(os.listdir(committed)))
        for name in names:
            with open(os.path.join(drawn, name), "rb") as a, open(os.path.join(committed, name), "rb") as b:
                self.assertTrue(a.read() == b.read(), f"packaging/icons/{name} is not what quorvel-skin-gen "
                                "--icons draws: redraw the icons")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--skin-gen", required=True)
    ARGS, rest = parser.parse_known_args()
    missing = [tool for tool in ["cmake", "desktop-file-validate", "appstreamcli", "bash"] if not shutil.which(tool)]
    if missing:
        sys.exit("install_test.py: " + ", ".join(missing) + " not found: run scripts/install-deps.sh")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
