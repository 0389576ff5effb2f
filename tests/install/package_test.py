"""The Debian package as a user meets it, made by scripts/package.sh in
BUILD_DIR (see tests/install/CMakeLists.txt):

    package_test.py BUILD_DIR            its files, control fields, licence,
                                         changelog and manual page; cmake
                                         --install and uninstall
    package_test.py BUILD_DIR lintian    lintian --pedantic finds no error
                                         and no warning
    package_test.py BUILD_DIR RELEASE    on a fresh Debian RELEASE (bookworm,
                                         trixie) made by debootstrap from
                                         apt's own mirror: installed beside
                                         only regina-rexx (and man-db, to read
                                         the manual), used by a program in
                                         another folder (and, with
                                         OOREXX_HOME, by ooRexx's ::requires),
                                         removed without a trace

A check that cannot run here (not root, no lintian, a mirror without the
release) is skipped with a line that says why, exit status 77.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request
import gzip

TOP = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "support"))
from skip import SKIPPED  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""

# A program in a folder of its own that finds the package by its name alone.
PROGRAM = b"""options NOEXT_COMMANDS_AS_FUNCS
if RxFuncAdd('tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs') <> 0 then do
  say 'TLFUNC cannot be loaded'; exit 9
end
call tlLoadFuncs
say 'version' tlGetVersion() 'windows' tlGetListSize()
"""

# The same calls with the package as an ooRexx native package, and nothing
# else making the names known.
REQUIRES_PROGRAM = b"""say 'version' tlGetVersion() 'windows' tlGetListSize()
::requires 'tlfunc' LIBRARY
"""


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def function_names():
    with open(os.path.join(TOP, "package", "function_list.h")) as f:
        return re.findall(r"X\(\d+, (\w+),", f.read())


def project_version():
    with open(os.path.join(TOP, "CMakeLists.txt")) as f:
        return re.search(r"project\(tlfunc VERSION ([\d.]+)", f.read()).group(1)


def apt_mirror(codename):
    """The URI of the mirror that apt uses for the release's main archive."""
    sources = glob.glob("/etc/apt/sources.list") + glob.glob("/etc/apt/sources.list.d/*")
    for path in sources:
        with open(path) as f:
            text = f.read()
        if path.endswith(".sources"):
            for stanza in re.split(r"\n\s*\n", text):
                fields = dict(re.findall(r"^(\w[\w-]*):\s*(.*)$", stanza, re.M))
                if ("deb" in fields.get("Types", "").split() and codename in fields.get("Suites", "").split()
                        and "main" in fields.get("Components", "").split()):
                    return fields["URIs"].split()[0]
        else:
            for line in text.splitlines():
                words = re.sub(r"\[[^]]*\]", "", line).split()
                if len(words) >= 4 and words[0] == "deb" and words[2] == codename and "main" in words[3:]:
                    return words[1]
    return None


def codename():
    with open("/etc/os-release") as f:
        found = re.search(r"^VERSION_CODENAME=(\S+)", f.read(), re.M)
    return found.group(1) if found else None


def the_deb():
    """The package that scripts/package.sh made in BUILD."""
    found = glob.glob(os.path.join(BUILD, "tlfunc_*.deb"))
    if len(found) != 1:
        raise SystemExit("no single tlfunc_*.deb in %s (run scripts/package.sh %s)" % (BUILD, BUILD))
    return found[0]


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tl-package-")
        cls.deb = the_deb()
        cls.data = os.path.join(cls.work, "data")
        run("dpkg-deb", "-x", cls.deb, cls.data)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_named_for_its_version_and_architecture(self):
        arch = run("dpkg", "--print-architecture").strip()
        self.assertEqual(os.path.basename(self.deb), "tlfunc_%s_%s.deb" % (project_version(), arch))
        self.assertEqual(self.field("Package"), "tlfunc")
        self.assertEqual(self.field("Version"), project_version())
        self.assertEqual(self.field("Architecture"), arch)

    def test_holds_the_libraries_the_manual_and_the_documents_only(self):
        multiarch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip()
        listing = [line for line in run("dpkg-deb", "-c", self.deb).splitlines() if not line.startswith("d")]
        links = dict(line.split()[-3::2] for line in listing if line.startswith("l"))
        files = {line.split()[-1] for line in listing if not line.startswith("l")} | set(links)
        # ooRexx keeps the module name's case: TLFUNC is this link.
        self.assertEqual(links, {"./usr/lib/%s/libTLFUNC.so" % multiarch: "libtlfunc.so"})
        examples = {"./usr/share/doc/tlfunc/examples/" + name for name in os.listdir(os.path.join(TOP, "examples"))}
        self.assertEqual(files, {
            "./usr/lib/%s/libtlfunc.so" % multiarch,
            "./usr/lib/%s/libTLFUNC.so" % multiarch,
            "./usr/lib/%s/libtlfunc-x11.so" % multiarch,
            "./usr/lib/%s/libtlfunc-wayland.so" % multiarch,
            "./usr/share/man/man7/tlfunc.7.gz",
            "./usr/share/doc/tlfunc/README.md",
            "./usr/share/doc/tlfunc/copyright",
            "./usr/share/doc/tlfunc/changelog.gz",
            "./usr/share/lintian/overrides/tlfunc",
            "./usr/share/applications/tlfunc-regina.desktop",
            "./usr/share/applications/tlfunc-rexx.desktop",
        } | examples)

    def test_depends_on_what_the_library_needs_and_recommends_an_interpreter_the_desktop_and_sound(self):
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        recommends = [d.split()[0] for d in self.field("Recommends").split(", ")]
        # No interpreter: the library takes the REXX API from whichever loads
        # it. But one is needed to run it, and Debian's only one is Regina.
        self.assertEqual(sorted(depends), ["libc6"])
        self.assertEqual(sorted(recommends), ["libasound2", "libwayland-client0", "libxau6", "libxcb-ewmh2",
                                              "libxcb-res0", "libxcb1", "libxkbcommon0", "regina-rexx"])
        self.assertRegex(self.field("Depends"), r"libc6 \(>= [\d.]+\)")
        self.assertRegex(self.field("Maintainer"), r"^[^<>@]+ <[^<>@ ]+@[^<>@ ]+>$")
        self.assertNotIn("example.org", self.field("Maintainer"))

    def test_description_names_both_interpreters(self):
        description = " ".join(self.field("Description").split())
        self.assertIn("Regina", description)
        self.assertIn("Open Object Rexx", description)
        self.assertIn("::requires 'tlfunc' LIBRARY", description)

    def test_library_exports_the_entry_points_and_the_native_package(self):
        # ooRexx's ::requires 'tlfunc' LIBRARY asks the library for
        # RexxGetPackage: the package serves it on a machine that never had
        # ooRexx, or its headers.
        multiarch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip()
        library = os.path.join(self.data, "usr", "lib", multiarch, "libtlfunc.so")
        exported = {line.split()[-1] for line in run("nm", "-D", "--defined-only", library).splitlines()
                    if line.split()[-2:-1] == ["T"]}
        self.assertEqual(exported, {name.upper() for name in function_names()} | {"RexxGetPackage"})

    def test_asks_for_the_linker_cache_to_be_refreshed(self):
        control = os.path.join(self.work, "control")
        run("dpkg-deb", "-e", self.deb, control)
        with open(os.path.join(control, "triggers")) as f:
            self.assertEqual(f.read().split(), ["activate-noawait", "ldconfig"])

    def test_carries_the_licence_in_machine_readable_form(self):
        with open(os.path.join(self.data, "usr", "share", "doc", "tlfunc", "copyright")) as f:
            copyright = f.read()
        with open(os.path.join(TOP, "LICENSE")) as f:
            licence = f.read()
        self.assertTrue(copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("Copyright: 2026 The TLFUNC developers\nLicense: Expat\n", copyright)
        self.assertIn("Copyright (c) 2026 The TLFUNC developers", licence)
        # The licence's every line, in the stanza's continuation form.
        body = licence.split("The TLFUNC developers\n\n", 1)[1]
        for line in body.splitlines():
            self.assertIn("\n " + (line or "."), copyright)

    def test_carries_changes_md_as_its_changelog(self):
        path = os.path.join(self.data, "usr", "share", "doc", "tlfunc", "changelog.gz")
        with open(path, "rb") as f:
            header = f.read(10)
        self.assertEqual(header[4:8], b"\0\0\0\0")       # gzip -n: no time stamp
        self.assertEqual(header[8], 2)                   # -9: best compression
        plain = os.path.join(self.work, "changelog")
        with gzip.open(path) as f, open(plain, "wb") as out:
            out.write(f.read())
        self.assertEqual(run("dpkg-parsechangelog", "-l", plain, "-S", "Version").strip(), project_version())
        self.assertEqual(run("dpkg-parsechangelog", "-l", plain, "-S", "Maintainer").strip(), self.field("Maintainer"))
        with open(os.path.join(TOP, "CHANGES.md")) as f:
            versions = re.findall(r"^## ([\d.]+) \(", f.read(), re.M)
        listed = re.findall(r"^Version: (\S+)$", run("dpkg-parsechangelog", "-l", plain, "--all",
                                                      "--format", "rfc822"), re.M)
        self.assertEqual(listed, versions)

    def test_manual_page_lists_every_function_as_the_readme_does(self):
        page = os.path.join(self.data, "usr", "share", "man", "man7", "tlfunc.7.gz")
        warnings = subprocess.run(["sh", "-c", "zcat '%s' | groff -t -man -ww -z" % page],
                                  capture_output=True, text=True)
        self.assertEqual(warnings.stderr, "")
        shown = run("man", "-l", page, env=dict(os.environ, MANWIDTH="200", MANPAGER="cat"))
        with open(os.path.join(TOP, "README.md")) as f:
            readme = f.read()
        reference = readme[readme.index("## Function reference"):readme.index("\n## ", readme.index("## Function reference") + 1)]
        for name in function_names():
            with self.subTest(name):
                self.assertIn(name, shown)
                self.assertIn(name, reference)
        # Every row of the README's tables is an entry of the manual.
        rows = [line for line in reference.splitlines() if line.startswith("| `")]
        for row in rows:
            synopsis = row.split(" | ")[0][2:].replace("`", "")
            self.assertIn(synopsis, shown)
        # A table of more than two columns keeps its headings, each row its
        # cells, in order on one line.
        lines = reference.splitlines()
        wide = [(i, line) for i, line in enumerate(lines) if line.startswith("| ") and line.count(" | ") > 1
                and lines[i + 1].startswith("|---")]
        self.assertTrue(wide)
        for i, heading in wide:
            table = [heading] + [row for row in lines[i + 2:] if row.startswith("| ")][:1]
            for row in table:
                cells = [c.replace("`", "") for c in row[2:-2].split(" | ")]
                self.assertRegex(shown, r"(?m)^\W*" + r"\W+".join(re.escape(c) for c in cells) + r"\W*$")
        # The examples, and how to run them where the package puts them.
        self.assertIn("EXAMPLES", shown)
        self.assertIn("regina /usr/share/doc/tlfunc/examples/tour.rex", shown)
        for name in os.listdir(os.path.join(TOP, "examples")):
            self.assertIn(name, shown[shown.index("EXAMPLES"):])

    def test_manual_page_fits_80_columns(self):
        page = os.path.join(self.data, "usr", "share", "man", "man7", "tlfunc.7.gz")
        shown = subprocess.run(["man", "-l", page], capture_output=True, text=True, check=True,
                               env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", LC_ALL="C.UTF-8"))
        check_fits_80_columns(self, shown)

    def test_cmake_install_then_uninstall(self):
        # As under /usr/local on Debian: share/man is there, without man7,
        # and lib holds another library.
        prefix = os.path.join(self.work, "prefix")
        os.makedirs(os.path.join(prefix, "share", "man"))
        os.makedirs(os.path.join(prefix, "lib"))
        other = os.path.join(prefix, "lib", "libother.so")
        open(other, "w").close()
        run("cmake", "--install", BUILD, "--prefix", prefix)
        manual = run("man", "tlfunc", env=dict(os.environ, MANPATH=os.path.join(prefix, "share", "man"),
                                               MANPAGER="cat", MANWIDTH="200"))
        self.assertIn("tlSearchListByTitle(text)", manual)
        installed = [os.path.join(d, f) for d, _, fs in os.walk(prefix) for f in fs]
        for name in ("README.md", "copyright", "changelog.gz"):
            self.assertIn(os.path.join(prefix, "share", "doc", "tlfunc", name), installed)
        links = [f for f in installed if os.path.islink(f)]
        self.assertEqual([(os.path.basename(f), os.readlink(f)) for f in links], [("libTLFUNC.so", "libtlfunc.so")])
        run("cmake", "--build", BUILD, "--target", "uninstall")
        # Every file, and every folder the install made, goes; what was
        # there before stays.
        left = sorted(os.path.relpath(os.path.join(d, n), prefix) for d, ds, fs in os.walk(prefix) for n in ds + fs)
        self.assertEqual(left, ["lib", os.path.join("lib", "libother.so"), "share", os.path.join("share", "man")])


def check_fits_80_columns(test, shown):
    """The manual as man shows it on an 80-column terminal (MANWIDTH=80, a
    UTF-8 locale: the tables' rules are box lines): every line fits, groff
    has nothing to say (a table wider than the line), and a "|" is one that
    the README's text holds (an escaped one in a table cell), never a stray
    one from a cell."""
    test.assertEqual(shown.stderr, "")
    for line in shown.stdout.splitlines():
        test.assertLessEqual(len(line), 80, line)
    with open(os.path.join(TOP, "README.md")) as f:
        readme = f.read()
    start = readme.index("## Function reference")
    reference = readme[start:readme.index("\n## ", start + 1)]
    bars = sum(line.count("\\|") if line.startswith("|") else line.count("|") for line in reference.splitlines())
    test.assertEqual(shown.stdout.count("|"), bars, [line for line in shown.stdout.splitlines() if "|" in line])


def lintian():
    """lintian --pedantic on the package: every tag is shown; an error or a
    warning that the package does not override fails."""
    if not shutil.which("lintian"):
        print("skipped: lintian is not installed (apt-get install lintian)")
        return SKIPPED
    found = subprocess.run(["lintian", "--pedantic", "--info", "--display-info", the_deb()],
                           capture_output=True, text=True)
    print(found.stdout, end="")
    bad = [line for line in found.stdout.splitlines() if line[:2] in ("E:", "W:")]
    if bad or found.returncode not in (0, 2):
        print("FAIL: %d error(s) and warning(s) lintian found; status %d\n%s"
              % (len(bad), found.returncode, found.stderr))
        return 1
    print("lintian: no error, no warning")
    return 0


def archive_mirror():
    """The URI of the mirror apt uses for this machine's Debian release."""
    release = codename()
    return release and apt_mirror(release)


# Debian's releases by their numbers: a package is built for the release it
# is built on and the later ones (libc6 >= the builder's).
RELEASES = {"bookworm": 12, "trixie": 13}


def fresh_debian(release):
    """Installs, uses and removes the package on a fresh Debian RELEASE."""
    mirror = apt_mirror(release) or archive_mirror()
    built_on = RELEASES.get(codename(), 0)
    if RELEASES.get(release, 99) < built_on:
        print("skipped: a package built on Debian %d (%s) is not for the older Debian %d"
              % (built_on, run("dpkg-deb", "-f", the_deb(), "Depends").strip(), RELEASES[release]))
        return SKIPPED
    if os.geteuid() != 0:
        print("skipped: making a fresh Debian with debootstrap needs root")
        return SKIPPED
    if not shutil.which("debootstrap") or not os.path.exists("/usr/share/debootstrap/scripts/" + release):
        print("skipped: this debootstrap cannot make Debian %s" % release)
        return SKIPPED
    if not mirror:
        print("skipped: apt names no mirror of Debian's main archive here")
        return SKIPPED
    try:
        urllib.request.urlopen("%s/dists/%s/Release" % (mirror.rstrip("/"), release), timeout=30).close()
    except (OSError, ValueError) as e:
        print("skipped: the mirror %s does not serve Debian %s here (%s)" % (mirror, release, e))
        return SKIPPED
    result = unittest.TextTestRunner(verbosity=2).run(FreshDebian(release, mirror))
    return 0 if result.wasSuccessful() else 1


class FreshDebian(unittest.TestCase):
    def __init__(self, release, mirror):
        super().__init__("test_installs_uses_and_leaves_nothing")
        self.release, self.mirror = release, mirror

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tl-fresh-%s-" % self.release)
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def test_installs_uses_and_leaves_nothing(self):
        deb_path = the_deb()
        root = os.path.join(self.work, "root")
        run("debootstrap", "--variant=minbase", self.release, root, self.mirror)
        if os.path.exists("/etc/resolv.conf"):
            shutil.copy("/etc/resolv.conf", os.path.join(root, "etc", "resolv.conf"))
        shutil.copy(deb_path, os.path.join(root, "tmp"))
        elsewhere = os.path.join(root, "home", "elsewhere")
        os.makedirs(elsewhere)
        with open(os.path.join(elsewhere, "prog.rex"), "wb") as f:
            f.write(PROGRAM)
        os.chmod(elsewhere, 0o755)
        deb = "/tmp/" + os.path.basename(deb_path)

        def inside(script, check=True, processes=False):
            # processes: with a /proc, in a pid namespace of its own, which
            # ends every process the script leaves (ooRexx's rxapi daemon).
            namespace = ["unshare", "--pid", "--fork", "--mount-proc=" + os.path.join(root, "proc")] if processes else []
            done = subprocess.run(namespace + ["chroot", root, "sh", "-ec", script], capture_output=True, text=True,
                                  env=dict(os.environ, DEBIAN_FRONTEND="noninteractive", LC_ALL="C.UTF-8"))
            if check and done.returncode != 0:
                raise AssertionError("%s: status %d\n%s%s" % (script, done.returncode, done.stdout, done.stderr))
            return done.stdout if check else done

        inside("apt-get update -qq; apt-get install -y -qq --no-install-recommends regina-rexx man-db >/dev/null")
        # The system's files, without the folders that apt, dpkg and man-db
        # keep their records and caches in.
        system_files = ("find / -xdev \\( -path /var -o -path /tmp -o -path /proc -o -path /dev"
                        " -o -path /run -o -path /home \\) -prune -o -print")
        files_before = set(inside(system_files).splitlines())
        before = set(inside("dpkg-query -W -f '${Package}\\n'").split())
        inside("apt-get install -y -qq --no-install-recommends %s >/dev/null" % deb)
        after = set(inside("dpkg-query -W -f '${Package}\\n'").split())
        self.assertEqual(after - before, {"tlfunc"})

        as_user = "cd /home/elsewhere && setpriv --reuid=nobody --regid=nogroup --clear-groups "
        said = inside(as_user + "regina ./prog.rex")
        self.assertEqual(said.strip(), "version 1 windows 0")
        # As the README says: a plain user's bare name is found in the
        # current folder, root's only along PATH.
        self.assertEqual(inside(as_user + "regina prog.rex").strip(), "version 1 windows 0")
        as_root = inside("cd /home/elsewhere && regina prog.rex", check=False)
        self.assertNotEqual(as_root.returncode, 0)
        self.assertIn("Program was not found", as_root.stdout + as_root.stderr)
        # ooRexx, which Debian lacks and this machine never had, loads the
        # package by ::requires: the package's own library is the native
        # package (in /tmp, as a user would unpack ooRexx).
        oorexx = os.environ.get("OOREXX_HOME", "")
        # A pid namespace of its own needs a machine that can make one (not a
        # chroot whose root is no mount point).
        namespaces = subprocess.run(["unshare", "--pid", "--fork", "--mount-proc=" + os.path.join(root, "proc"),
                                     "true"], capture_output=True, text=True)
        if namespaces.returncode != 0:
            print("skipped: ::requires under ooRexx in the fresh Debian, which needs a pid namespace: "
                  + namespaces.stderr.strip())
        elif os.path.exists(os.path.join(oorexx, "bin", "rexx")):
            shutil.copytree(oorexx, os.path.join(root, "tmp", "oorexx"), symlinks=True)
            shutil.copy(os.path.join(TOP, "tests", "support", "rexx"), os.path.join(root, "tmp", "rexx"))
            with open(os.path.join(elsewhere, "requires.rex"), "wb") as f:
                f.write(REQUIRES_PROGRAM)
            said = inside(as_user + "env TLFUNC_TEST_REXX=oorexx OOREXX_HOME=/tmp/oorexx /tmp/rexx ./requires.rex",
                          processes=True)
            self.assertEqual(said.strip(), "version 1 windows 0")
        else:
            print("note: ::requires under ooRexx not tried: no OOREXX_HOME, an unpacked ooRexx 5")
        manual = inside("MANPAGER=cat MANWIDTH=200 man tlfunc")
        for name in function_names():
            self.assertIn(name, manual)
        self.assertIn("regina /usr/share/doc/tlfunc/examples/tour.rex", manual)
        # With this release's groff, on an 80-column terminal.
        check_fits_80_columns(self, inside("MANPAGER=cat MANWIDTH=80 man tlfunc", check=False))

        files = inside("dpkg -L tlfunc").split()
        inside("apt-get remove -y -qq tlfunc >/dev/null")
        left = [f for f in files if os.path.lexists(root + f) and not os.path.isdir(root + f)]
        self.assertEqual(left, [])
        self.assertEqual(set(inside(system_files).splitlines()) ^ files_before, set())
        self.assertFalse(os.path.exists(os.path.join(root, "usr", "share", "doc", "tlfunc")))

        # As apt installs it by default, with what it recommends: everything
        # the desktop plugin and the tone load is there.
        inside("apt-get install -y -qq %s >/dev/null" % deb)
        plugin = [f for f in files if f.endswith("/libtlfunc-x11.so")][0]
        self.assertNotIn("not found", inside("ldd %s" % plugin))
        self.assertIn("libasound.so.2", inside("ldconfig -p"))


def main():
    if not BUILD:
        print(__doc__)
        return 2
    what = sys.argv.pop(1) if len(sys.argv) > 1 else ""
    if what == "lintian":
        return lintian()
    if what:
        return fresh_debian(what)
    result = unittest.main(defaultTest="DebianPackage", verbosity=2, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
