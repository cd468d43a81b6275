"""What the package's tests share: the package from the build, the
programs it is compared with, the samples and a corpus of models."""

import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import List, Optional

import pytest

BUILD = Path(os.environ.get("KVX_BUILD", Path(__file__).resolve().parents[2] / "build"))
sys.path.insert(0, str(Path(os.environ.get("KVX_PYTHON", BUILD / "python"))))

import kvx  # noqa: E402

SAMPLES = Path(os.environ.get("KVX_SAMPLES", Path(__file__).resolve().parents[2] / "samples"))
KVXSEQ = Path(os.environ.get("KVXSEQ_BINARY", BUILD / "kvxseq"))
KVX = Path(os.environ.get("KVX_BINARY", BUILD / "kvx"))
HARD_MODELS = os.environ.get("KVX_HARD_MODELS")
MANY_MODELS = os.environ.get("KVX_MAKE_MANY_MODELS")
FUZZ_CORPUS = Path(__file__).resolve().parents[2] / "fuzz" / "corpus"


def sample_paths() -> List[Path]:
    return sorted(SAMPLES.glob("*.KVX"))


def kvxseq_output(model: Path, scratch: Path) -> Optional[bytes]:
    """OUTPUT.KVX as kvxseq writes it for the model, None when it writes
    none; skips the model when kvxseq takes longer than 10 s."""
    folder = scratch / ("run-" + model.name)
    folder.mkdir()
    shutil.copy(model, folder / "MODEL.KVX")
    try:
        subprocess.run(
            [str(KVXSEQ)],
            input=b"MODEL.KVX\n",
            cwd=folder,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=10,
        )
    except subprocess.TimeoutExpired:
        return b"timeout"
    output = folder / "OUTPUT.KVX"
    return output.read_bytes() if output.exists() else None


@pytest.fixture(scope="session")
def corpus(tmp_path_factory) -> List[Path]:
    """Models beyond the samples: the fuzz seeds that load, and a folder of
    the generated shapes kvx's batch benchmark uses."""
    models = [p for p in sorted(FUZZ_CORPUS.iterdir()) if p.is_file()]
    loadable = []
    for path in models:
        try:
            kvx.load(path)
        except ValueError:
            continue
        loadable.append(path)
    if MANY_MODELS:
        folder = tmp_path_factory.mktemp("many")
        subprocess.run([MANY_MODELS, str(folder), "24"], check=True, stdout=subprocess.DEVNULL)
        loadable += sorted(folder.glob("*.KVX"))
    return loadable


@pytest.fixture(scope="session")
def hard_model() -> Path:
    """A model whose step-by-step search takes far longer than any test."""
    if not HARD_MODELS or not (Path(HARD_MODELS) / "BLOCK60.KVX").exists():
        pytest.skip("no hard models (they come with the benchmarks' model writer)")
    return Path(HARD_MODELS) / "BLOCK60.KVX"
