"""The search: its time limit, its callbacks, Ctrl-C, and other threads
running meanwhile."""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import kvx
from conftest import SAMPLES

INTERRUPTED = r"""
import signal, sys, time
sys.path.insert(0, sys.argv[1])
import kvx
# As an interactive Python has it (a shell's background job ignores SIGINT).
signal.signal(signal.SIGINT, signal.default_int_handler)
model = kvx.load(sys.argv[2])
print("searching", flush=True)
try:
    model.sequence(prune=False)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted %.6f" % time.monotonic(), flush=True)
"""


def test_ctrl_c_raises_keyboard_interrupt_within_half_a_second(hard_model):
    package = os.path.dirname(os.path.dirname(kvx.__file__))
    child = subprocess.Popen(
        [sys.executable, "-c", INTERRUPTED, package, str(hard_model)],
        stdout=subprocess.PIPE,
        text=True,
    )
    try:
        assert child.stdout.readline() == "searching\n"
        time.sleep(0.3)  # well into the search
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        line = child.stdout.readline()
        assert child.wait(timeout=10) == 0
    finally:
        child.kill()
        child.wait()
    assert line.startswith("interrupted "), line
    assert float(line.split()[1]) - sent < 0.5


def test_the_time_limit_holds(hard_model):
    model = kvx.load(hard_model)
    started = time.monotonic()
    result = model.sequence(time_limit=0.4, prune=False)
    took = time.monotonic() - started
    assert result.outcome is kvx.Outcome.STOPPED and not result.found
    assert 0.4 <= result.seconds < 0.6 and took < 0.8
    assert result.tree == [] and result.links == [] and result.core == []
    with pytest.raises(ValueError):
        model.store(result)


def test_progress_and_cancel_are_called_and_other_threads_run(hard_model):
    model = kvx.load(hard_model)
    seen = []
    ticks = [0]
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks[0] += 1
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        started = time.monotonic()
        result = model.sequence(
            prune=False,
            progress=lambda steps, seconds: seen.append((steps, seconds)),
            cancel=lambda: time.monotonic() - started > 0.5,
        )
    finally:
        stop.set()
        ticker.join()
    assert result.outcome is kvx.Outcome.CANCELLED
    assert len(seen) >= 3 and all(b[0] >= a[0] for a, b in zip(seen, seen[1:]))
    # The interpreter's lock was free between the callbacks.
    assert ticks[0] > 100


def test_an_exception_in_a_callback_ends_the_search_and_is_raised(hard_model):
    model = kvx.load(hard_model)

    def fail(steps, seconds):
        raise RuntimeError("from the callback")

    with pytest.raises(RuntimeError, match="from the callback"):
        model.sequence(prune=False, progress=fail, time_limit=5)


def test_a_search_from_another_thread():
    found = []
    worker = threading.Thread(
        target=lambda: found.append(kvx.load(SAMPLES / "SHIP.KVX").sequence().found)
    )
    worker.start()
    worker.join()
    assert found == [True]


def test_no_sequence_names_the_core():
    result = kvx.load(SAMPLES / "CROSS.KVX").sequence()
    assert result.outcome is kvx.Outcome.NO_SEQUENCE and not result.found
    assert result.sentence == "elements 0 and 1 cut each other's planes"
    assert result.core == [kvx.CoreMember(0, 1), kvx.CoreMember(1, 0)] and result.core_reduced


def test_the_tree_links_and_drawing_order():
    model = kvx.load(SAMPLES / "HOUSE.KVX")
    result = model.sequence()
    assert result.found and result.depth == 8 and len(result.tree) == model.element_count
    root = result.tree[result.tree_root]
    assert root.element == result.root_element
    # Each node's children are its links.
    for node in result.tree:
        front, back = result.links[node.element]
        assert front == (result.tree[node.front].element if node.front is not None else kvx.NO_LINK)
        assert back == (result.tree[node.back].element if node.back is not None else kvx.NO_LINK)
    model.store(result)
    assert model.stored_sequence == (result.root_element, result.links)
    for eye in [(1000, 0, 0), (-1000, 0, 0), (0, 0, 1000), (30, -900, 20)]:
        order = model.painter_order(eye)
        assert order.complete and sorted(order) == list(range(model.element_count))
    assert model.painter_order((1000, 0, 0)) != model.painter_order((-1000, 0, 0))
