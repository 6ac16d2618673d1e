"""The run-time package list is what the release archive installs on another family's machine.
The build writes it (runtime-packages.txt in the build folder) from debian/control and the
program's libraries.

It must hold up the built program: every shared library the program loads belongs to a
package on the list or to one that a listed package depends on, and the parts the program
finds at run time rather than through the linker (Open JTalk, its dictionary, the fonts) are
on the list by name.
"""

import os
import re
import subprocess
import sys
import unittest

SOURCE = os.environ["POKOPON_SOURCE_DIR"]
EXE = os.environ["POKOPON_EXE"]
LIST = os.environ["POKOPON_RUNTIME_LIST"]


def runtime_packages():
    names = []
    with open(LIST, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                names.append(line)
    return names


def installed_packages():
    """Installed package -> (its dependencies as alternatives, the names it provides), read
    with one dpkg-query."""
    res = subprocess.run(
        ["dpkg-query", "-W", "-f",
         "${Package}\t${db:Status-Abbrev}\t${Depends}, ${Pre-Depends}\t${Provides}\n"],
        capture_output=True, text=True, timeout=60, check=True)

    def names(field):
        return [item.strip().split(" ", 1)[0].split(":", 1)[0] for item in field]

    packages = {}
    for line in res.stdout.splitlines():
        package, status, depends, provides = (line.split("\t") + ["", "", ""])[:4]
        if not status.startswith("ii"):
            continue
        clauses = [[n for n in names(c.split("|")) if n] for c in depends.split(",")]
        packages[package] = ([c for c in clauses if c], [n for n in names(provides.split(",")) if n])
    return packages


def dependency_closure(roots, packages):
    """The listed packages and everything they depend on, as installed here."""
    provided = {}
    for package, (_, provides) in packages.items():
        for name in provides:
            provided.setdefault(name, set()).add(package)
    seen = set()
    todo = list(roots)
    while todo:
        package = todo.pop()
        if package in seen or package not in packages:
            continue
        seen.add(package)
        for clause in packages[package][0]:
            # Every installed alternative counts: apt may pick any of them.
            for name in clause:
                todo.append(name)
                todo.extend(provided.get(name, ()))
    return seen


def linked_libraries(path):
    res = subprocess.run(["ldd", path], capture_output=True, text=True, timeout=30, check=True)
    libs = []
    for line in res.stdout.splitlines():
        m = re.search(r"=>\s+(/\S+)", line) or re.match(r"\s*(/\S+)\s+\(", line)
        if m:
            libs.append(m.group(1))
        elif "not found" in line:
            libs.append(line.strip())
    return libs


def owners(paths):
    """Library path -> the package that holds it, from one dpkg-query (usr-merge: a file
    registered as /lib/... is loaded as /usr/lib/..., and the other way round)."""
    candidates = {}
    for path in paths:
        for p in {path, os.path.realpath(path)}:
            candidates.setdefault(p, set()).add(path)
            for a, b in (("/usr/lib/", "/lib/"), ("/lib/", "/usr/lib/")):
                if p.startswith(a):
                    candidates.setdefault(b + p[len(a):], set()).add(path)
    # Some paths are unknown to dpkg, so the exit status says nothing; the lines do.
    res = subprocess.run(["dpkg-query", "-S", *sorted(candidates)], capture_output=True,
                         text=True, timeout=60)
    found = {}
    for line in res.stdout.splitlines():
        package, sep, path = line.partition(": ")
        if sep and path in candidates:
            for original in candidates[path]:
                found.setdefault(original, package.split(",")[0].split(":")[0].strip())
    return found


class RuntimePackages(unittest.TestCase):
    def test_every_linked_library_comes_with_the_listed_packages(self):
        listed = runtime_packages()
        packages = installed_packages()
        missing = [p for p in listed if p not in packages]
        self.assertEqual(missing, [], "listed but not installed here, so nothing can be checked")
        closure = dependency_closure(listed, packages)
        libs = linked_libraries(EXE)
        self.assertTrue(libs, "ldd reported no libraries")
        # And those of the sound module the program loads from beside itself as it starts.
        module = os.path.join(os.path.dirname(EXE), "pokopon-sound.so")
        self.assertTrue(os.path.isfile(module), module)
        libs += linked_libraries(module)
        found = owners([lib for lib in libs if lib.startswith("/")])
        stray = []
        for lib in libs:
            package = found.get(lib)
            if package not in closure:
                stray.append(f"{lib} ({package or 'no package'})")
        self.assertEqual(stray, [], "libraries the run-time list does not bring")

    def test_what_the_program_finds_at_run_time_is_listed_by_name(self):
        listed = set(runtime_packages())
        for package in ("open-jtalk", "open-jtalk-mecab-naist-jdic", "fonts-ipafont-gothic",
                        "qt6-qpa-plugins"):
            with self.subTest(package=package):
                self.assertIn(package, listed)

    def test_names_read_from_debian_control_are_packages_installed_here(self):
        # install-deps and install-runtime install these names: one mangled in the reading
        # (a version or an alternative left on it) would never count as installed.
        packages = installed_packages()
        script = os.path.join(SOURCE, "scripts", "debian-control")
        for which in ("build-depends", "depends"):
            names = subprocess.run([script, which], capture_output=True, text=True, timeout=30,
                                   check=True).stdout.split()
            with self.subTest(which=which):
                self.assertTrue(names)
                self.assertEqual([n for n in names if n not in packages], [])

    def test_nothing_for_building_or_testing_is_listed(self):
        for package in runtime_packages():
            with self.subTest(package=package):
                self.assertFalse(package.endswith("-dev"), "a -dev package")
                self.assertNotIn(package, {"build-essential", "cmake", "g++", "gcc", "clang",
                                           "xvfb", "googletest", "ninja-build"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
