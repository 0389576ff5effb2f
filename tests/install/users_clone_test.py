"""scripts/run.sh run as root in a clone that a user owns (nobody here), as
a user who installs the packages as root would: it builds and runs as the
user, gives back a build folder that an earlier run as root left, and
leaves no file in the tree that the user cannot change; the user's own run
afterwards works. Needs root (exit status 77 without it).

    users_clone_test.py
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "support"))
from skip import SKIPPED  # noqa: E402


def main():
    if os.geteuid() != 0:
        print("skipped: running scripts/run.sh as root in a user's clone needs root")
        return SKIPPED
    user = pwd.getpwnam("nobody")
    work = tempfile.mkdtemp(prefix="tl-clone-")
    try:
        os.chmod(work, 0o755)
        clone = os.path.join(work, "clone")
        shutil.copytree(TOP, clone, ignore=shutil.ignore_patterns(".git", "build", "build-*", "__pycache__"))
        # What an earlier run as root, before this fix, left behind.
        os.makedirs(os.path.join(clone, "build", "CMakeFiles"))
        open(os.path.join(clone, "build", "CMakeFiles", "left-by-root"), "w").close()
        for folder, dirs, files in os.walk(clone):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                if os.path.realpath(name).startswith(os.path.join(clone, "build")) and name != os.path.join(clone, "build"):
                    continue
                os.lchown(name, user.pw_uid, user.pw_gid)
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        env.pop("LD_LIBRARY_PATH", None)
        as_root = subprocess.run([os.path.join(clone, "scripts", "run.sh"), "examples/hello.rex"], cwd=clone,
                                 env=env, capture_output=True, text=True, timeout=500)
        print(as_root.stdout, as_root.stderr, sep="")
        failures = []
        if as_root.returncode != 0:
            failures.append("run.sh as root: status %d" % as_root.returncode)
        if "building" not in as_root.stderr:
            failures.append("run.sh did not say that it builds")
        roots = [os.path.join(d, n) for d, ds, fs in os.walk(clone) for n in ds + fs
                 if os.lstat(os.path.join(d, n)).st_uid != user.pw_uid]
        if roots:
            failures.append("%d file(s) in the clone are not the user's: %s" % (len(roots), roots[:5]))
        as_user = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                  os.path.join(clone, "scripts", "run.sh"), "examples/hello.rex"],
                                 cwd=clone, env=dict(env, HOME=work), capture_output=True, text=True, timeout=500)
        print(as_user.stdout, as_user.stderr, sep="")
        if as_user.returncode != 0:
            failures.append("run.sh as the user afterwards: status %d" % as_user.returncode)
        for f in failures:
            print("FAIL:", f)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
