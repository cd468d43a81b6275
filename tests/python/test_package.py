"""Where the package finds its library, and what it says of itself."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import kvx
from conftest import BUILD

SHOW = "import kvx; print(kvx._c.lib._name); print(kvx.__version__)"


def run(package_parent: Path, **environment):
    env = dict(os.environ, PYTHONPATH=str(package_parent), **environment)
    env.pop("LD_LIBRARY_PATH", None)
    env.update(environment)
    return subprocess.run(
        [sys.executable, "-c", SHOW], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True, cwd=str(package_parent),
    )


def test_the_library_beside_the_package_comes_first(tmp_path):
    shutil.copytree(os.path.dirname(kvx.__file__), tmp_path / "kvx")
    shown = run(tmp_path, LD_LIBRARY_PATH="/nonexistent")
    assert shown.returncode == 0, shown.stderr
    assert shown.stdout.splitlines()[0] == str(tmp_path / "kvx" / "libkvx.so.1")


def test_without_it_the_systems_is_loaded_or_the_import_says_why(tmp_path):
    source = Path(os.path.dirname(kvx.__file__))
    (tmp_path / "kvx").mkdir()
    for module in source.glob("*.py"):
        shutil.copy(module, tmp_path / "kvx")
    found = run(tmp_path, LD_LIBRARY_PATH=str(BUILD))
    assert found.returncode == 0, found.stderr
    assert found.stdout.splitlines() == ["libkvx.so.1", kvx.library_version()]
    missing = run(tmp_path, LD_LIBRARY_PATH=str(tmp_path))
    if missing.returncode == 0:
        # A libkvx.so.1 installed on this system answers instead.
        assert missing.stdout.splitlines()[0] == "libkvx.so.1"
    else:
        assert "ImportError: kvx: the library was found neither beside the package" in missing.stderr


def test_the_version_is_the_projects():
    cache = (BUILD / "CMakeCache.txt").read_text()
    project = [line.split("=", 1)[1] for line in cache.splitlines()
               if line.startswith("CMAKE_PROJECT_VERSION:")]
    assert [kvx.__version__] == project
