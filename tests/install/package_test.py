"""The Debian package as a user meets it: made by scripts/package.sh, its
files, control fields and manual page; then, on a fresh Debian made by
debootstrap from apt's own mirror, installed beside only regina-rexx (and
man-db, to read the manual), used by a program in another folder, and
removed without a trace.

    package_test.py
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
# The Wayland plugin is built (and packaged) where its build dependencies are.
WAYLAND = subprocess.run(["pkg-config", "--exists", "wayland-client", "wayland-scanner", "wayland-protocols"]).returncode == 0

# A program in a folder of its own that finds the package by its name alone.
PROGRAM = b"""options NOEXT_COMMANDS_AS_FUNCS
if RxFuncAdd('tlLoadFuncs', 'TLFUNC', 'tlLoadFuncs') <> 0 then do
  say 'TLFUNC cannot be loaded'; exit 9
end
call tlLoadFuncs
say 'version' tlGetVersion() 'windows' tlGetListSize()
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


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tl-package-")
        cls.deb = run(os.path.join(TOP, "scripts", "package.sh"), os.path.join(cls.work, "build")).split()[-1]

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

    def test_holds_the_libraries_the_manual_the_readme_and_the_examples_only(self):
        multiarch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip()
        files = {line.split()[-1] for line in run("dpkg-deb", "-c", self.deb).splitlines()
                 if not line.startswith("d")}
        examples = {"./usr/share/doc/tlfunc/examples/" + name for name in os.listdir(os.path.join(TOP, "examples"))}
        self.assertEqual(files, {
            "./usr/lib/%s/libtlfunc.so" % multiarch,
            "./usr/lib/%s/libtlfunc-x11.so" % multiarch,
            "./usr/share/man/man7/tlfunc.7.gz",
            "./usr/share/doc/tlfunc/README.md",
        } | examples | ({"./usr/lib/%s/libtlfunc-wayland.so" % multiarch} if WAYLAND else set()))

    def test_depends_on_what_the_library_needs_and_recommends_the_desktop_and_sound(self):
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        recommends = [d.split()[0] for d in self.field("Recommends").split(", ")]
        self.assertEqual(sorted(depends), ["libc6", "libregina3"])
        self.assertEqual(sorted(recommends), ["libasound2"] + (["libwayland-client0"] if WAYLAND else [])
                         + ["libxcb-ewmh2", "libxcb-res0", "libxcb1"])
        self.assertRegex(self.field("Depends"), r"libc6 \(>= [\d.]+\)")
        self.assertTrue(self.field("Maintainer"))
        self.assertTrue(self.field("Description"))

    def test_asks_for_the_linker_cache_to_be_refreshed(self):
        control = os.path.join(self.work, "control")
        run("dpkg-deb", "-e", self.deb, control)
        with open(os.path.join(control, "triggers")) as f:
            self.assertEqual(f.read().split(), ["activate-noawait", "ldconfig"])

    def test_manual_page_lists_every_function_as_the_readme_does(self):
        data = os.path.join(self.work, "data")
        run("dpkg-deb", "-x", self.deb, data)
        page = os.path.join(data, "usr", "share", "man", "man7", "tlfunc.7.gz")
        warnings = subprocess.run(["sh", "-c", "zcat '%s' | groff -man -ww -z" % page],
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

    def test_cmake_install_then_uninstall(self):
        prefix = os.path.join(self.work, "prefix")
        build = os.path.join(self.work, "build")
        run("cmake", "--install", build, "--prefix", prefix)
        manual = run("man", "tlfunc", env=dict(os.environ, MANPATH=os.path.join(prefix, "share", "man"),
                                               MANPAGER="cat", MANWIDTH="200"))
        self.assertIn("tlSearchListByTitle(text)", manual)
        installed = [os.path.join(d, f) for d, _, fs in os.walk(prefix) for f in fs]
        self.assertIn(os.path.join(prefix, "share", "doc", "tlfunc", "README.md"), installed)
        run("cmake", "--build", build, "--target", "uninstall")
        self.assertEqual([os.path.join(d, f) for d, _, fs in os.walk(prefix) for f in fs], [])
        self.assertFalse(os.path.exists(os.path.join(prefix, "share", "doc", "tlfunc")))

    def test_installs_uses_and_leaves_nothing_on_a_fresh_debian(self):
        release = codename()
        mirror = release and apt_mirror(release)
        if os.geteuid() != 0 or not shutil.which("debootstrap") or not mirror:
            self.skipTest("needs root, debootstrap and an apt mirror of the release")
        root = os.path.join(self.work, "root")
        run("debootstrap", "--variant=minbase", release, root, mirror)
        if os.path.exists("/etc/resolv.conf"):
            shutil.copy("/etc/resolv.conf", os.path.join(root, "etc", "resolv.conf"))
        shutil.copy(self.deb, os.path.join(root, "tmp"))
        elsewhere = os.path.join(root, "home", "elsewhere")
        os.makedirs(elsewhere)
        with open(os.path.join(elsewhere, "prog.rex"), "wb") as f:
            f.write(PROGRAM)
        os.chmod(elsewhere, 0o755)
        deb = "/tmp/" + os.path.basename(self.deb)

        def inside(script):
            return run("chroot", root, "sh", "-ec", script, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive",
                                                                     LC_ALL="C.UTF-8"))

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

        said = inside("cd /home/elsewhere && setpriv --reuid=nobody --regid=nogroup --clear-groups regina ./prog.rex")
        self.assertEqual(said.strip(), "version 1 windows 0")
        manual = inside("MANPAGER=cat MANWIDTH=200 man tlfunc")
        for name in function_names():
            self.assertIn(name, manual)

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
