#!/usr/bin/env python3
"""The Python package against the C++ it stands on, on 1,000 small models:

- loading and sequencing them in memory, against the C++ loop of
  sequence_loop (the same calls, no Python): the target is within 3x;
- sequencing them and writing them with kvx.save_many, against
  `kvx sequence -d` on the same models and disk: the target is within 1.5x.

    bench/python_bench.py BUILD_DIR [COUNT] [ROUNDS]

Prints the best of ROUNDS (default 5) runs of each, and the ratios; exits 1
when a target is missed. Run on a quiet machine.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def best_of(rounds, run):
    best = float("inf")
    for _ in range(rounds):
        started = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - started)
    return best


def main() -> int:
    build = Path(sys.argv[1]).resolve()
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    sys.path.insert(0, str(build / "python"))
    import kvx

    scratch = Path(tempfile.mkdtemp(prefix="kvx-python-bench-", dir=os.environ.get("TMPDIR")))
    try:
        models = scratch / "models"
        models.mkdir()
        subprocess.run([str(build / "bench" / "make_many_models"), str(models), str(count)],
                       check=True, stdout=subprocess.DEVNULL)
        paths = sorted(models.iterdir())
        files = [p.read_bytes() for p in paths]

        loop = subprocess.run([str(build / "bench" / "sequence_loop"), str(models), str(rounds)],
                              check=True, stdout=subprocess.PIPE, text=True).stdout
        cpp_memory = float(loop.split(": ")[1].split()[0])

        def in_memory():
            for data in files:
                kvx.load(data).sequence()

        python_memory = best_of(rounds, in_memory)

        out_kvx = scratch / "out-kvx"
        out_python = scratch / "out-python"

        def with_kvx():
            shutil.rmtree(out_kvx, ignore_errors=True)
            subprocess.run([str(build / "kvx"), "sequence", "-q", "-d", str(out_kvx), str(models)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def with_python():
            shutil.rmtree(out_python, ignore_errors=True)
            out_python.mkdir()
            batch = {}
            for path in paths:
                model = kvx.load(path)
                result = model.sequence()
                if result.found:
                    model.store(result)
                    batch[out_python / path.name] = model
            kvx.save_many(batch)

        kvx_files = best_of(rounds, with_kvx)
        python_files = best_of(rounds, with_python)
        same = sorted(p.name for p in out_kvx.iterdir()) == sorted(p.name for p in out_python.iterdir())
        same = same and all((out_kvx / p.name).read_bytes() == p.read_bytes()
                            for p in out_python.iterdir())
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    memory_ratio = python_memory / cpp_memory
    files_ratio = python_files / kvx_files
    print("| %d models | C++ or kvx | Python | ratio | target |" % count)
    print("|---|---|---|---|---|")
    print("| load and sequence in memory | %.1f ms | %.1f ms | %.2fx | 3x |"
          % (cpp_memory * 1e3, python_memory * 1e3, memory_ratio))
    print("| sequence and write (save_many, kvx sequence -d) | %.1f ms | %.1f ms | %.2fx | 1.5x |"
          % (kvx_files * 1e3, python_files * 1e3, files_ratio))
    print("files the same as kvx's: %s" % ("yes" if same else "NO"))
    return 0 if memory_ratio <= 3 and files_ratio <= 1.5 and same else 1


if __name__ == "__main__":
    sys.exit(main())
