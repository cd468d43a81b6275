"""The search in a thread, for an operator that polls it from Blender's
event loop: the library lets go of Python's lock while it searches, so
Blender keeps drawing, and asks whether to stop every few milliseconds."""

import threading


class BackgroundSearch:
    """model.sequence(**options) in a thread of its own: start(), then look
    at running and status() from a timer, stop() to end it early; result
    (or error, what the search raised) once it is no longer running."""

    def __init__(self, model, **options):
        self._model = model
        self._options = options
        self._stop = False
        self.steps = 0
        self.seconds = 0.0
        self.result = None
        self.error = None
        self._thread = threading.Thread(target=self._run, name="kvx search", daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        """Asks the search to end; it does at its next question (result
        outcome CANCELLED)."""
        self._stop = True

    @property
    def running(self):
        return self._thread.is_alive()

    def wait(self, timeout=None):
        """Whether the search has ended within timeout seconds."""
        self._thread.join(timeout)
        return not self.running

    def status(self):
        """One line for the status bar."""
        done = f"{self.steps:,} steps, {self.seconds:.1f} s"
        return f"Sequencing KVX: {done}, stopping" if self._stop else \
            f"Sequencing KVX: {done} (Esc stops)"

    def _run(self):
        def progress(steps, seconds):
            self.steps, self.seconds = steps, seconds
        try:
            self.result = self._model.sequence(progress=progress, cancel=lambda: self._stop,
                                               **self._options)
        except BaseException as error:  # handed to the main thread, which reports it
            self.error = error
