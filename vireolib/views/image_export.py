"""Static images of a figure, written beside it by programs of their own.

A static image is drawn by a browser that plotly's image engine (kaleido)
starts, which can take long or never answer. So the kernel never draws one
itself: an `ImageExport` writes the images of one figure one after another
on a thread of its own, each by three processes:

    the kernel's export thread
      the guard      (this file run as a program, `guard`: standard library only)
        the writer   (this file run as a program, `write`: plotly and kaleido)
          kaleido's launcher, in a session of its own
            the browser, with its helpers

Nothing of an export outlives it, however it ends:

- Every process of an export carries a mark of its own in its environment
  (`MARK`), which the processes it starts inherit whatever session or parent
  they end up with, so whoever ends the export finds them all
  (`end_processes`: read from /proc; elsewhere only the guard's process
  group is found).
- The guard keeps the export's time limit itself and ends everything when
  the writer ends (also when it is killed), when the time is up and when the
  kernel is gone: it holds the read end of a pipe whose other end only the
  kernel holds, so the kernel's end, a killed kernel's too, shows as the
  pipe's end.
- The writer ends everything when the guard is gone (likewise by a pipe).
- The kernel ends everything when the export is ended (`ImageExport.end`: a
  newer figure, the plot creator closed, the interpreter ending) and when the
  guard ended (also when it was killed).

An image is drawn into a folder of the export's own in the temporary folder
of the environment (TMPDIR), which also holds kaleido's temporary files, the
browser's profile and, where its path fits there, the browser's own temporary
folder; the image goes from there to its file by the kernel as plotly's
`write_image` writes it, only while the export has not been ended: an ended
export writes no file. Whoever of the three is the last alive removes the
folder, so nothing of an export stays in TMPDIR however it ends:

- the writer makes it, and removes it when it sees its guard gone, once it
  ended everything else; it reads the figure from a file without a name that
  the kernel wrote, so the kernel itself leaves nothing behind;
- the guard removes it whenever it ends, once it ended everything else, and
  hands the image over to the kernel in a file without a name;
- the kernel removes it once the guard ended (the guard and the writer may
  be killed together).

The browser makes its socket in its temporary folder, whose path may be only
about 107 characters long: where the export's folder would make it longer,
the browser keeps TMPDIR, so the export works wherever plotly's own
`write_image` works, and what the browser leaves there when it is killed (the
socket's folder, which its profile links to) goes with the export's folder
(`_remove_scratch`).

This file is run as a program too: its top level imports only the standard
library.
"""
import logging
import os
import shutil
import signal
import subprocess
import sys
import threading
import weakref

# the variable of the environment that marks the processes of one export
MARK = "VIREOLIB_IMAGE_EXPORT"
# the guard's exit status when the time limit ended the export
TIMED_OUT = 124
# seconds the kernel gives the guard beyond the time limit before it ends the
# export itself (a guard that cannot run)
GRACE = 10
# seconds `ImageExport.end` waits for the guard it killed to be gone
GUARD_END_WAIT = 5


class StaticImageTimeout(TimeoutError):
    """A static image was not written within the export's time limit."""


class _ExportEnded(Exception):
    """The export was ended: nothing more is written or shown."""


# ------------------------------------------------ the processes of an export ---
def _marked(token):
    """The processes whose environment holds the mark `token` (none where
    there is no /proc)."""
    mark = f"{MARK}={token}".encode()
    try:
        entries = os.listdir("/proc")
    except OSError:
        return []
    found = []
    for entry in entries:
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/environ", "rb") as file:
                    if mark in file.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:  # ended, or another user's
                continue
    return found


def end_processes(token, group=None):
    """Kill every process of the export marked `token` but this one, with
    their process groups (a browser's helpers need not carry the mark), and
    the process group `group`. They are stopped first, until no new one shows,
    so none starts another meanwhile."""
    kill = getattr(signal, "SIGKILL", signal.SIGTERM)
    own = os.getpid()
    own_group = os.getpgrp() if hasattr(os, "getpgrp") else None
    groups = {group} - {None}
    stopped = set()
    for _ in range(50):
        found = [pid for pid in _marked(token) if pid != own and pid not in stopped]
        if not found:
            break
        for pid in found:
            try:
                groups.add(os.getpgid(pid))
                os.kill(pid, getattr(signal, "SIGSTOP", kill))
            except OSError:
                pass
        stopped.update(found)
    if hasattr(os, "killpg"):
        for found_group in groups - {own_group}:
            try:
                os.killpg(found_group, kill)
            except OSError:
                pass
    for pid in stopped:
        try:
            os.kill(pid, kill)
        except OSError:
            pass


def _ended_by(signal_number):
    return f"the program that writes it was ended (signal {signal_number})"


def _wait_for_end(fd):
    """Block until the pipe `fd` has no writer left (read unbuffered: a
    buffered stdin held by this thread would stop the interpreter's end)."""
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass


def _remove_scratch(scratch):
    """Remove the export's folder `scratch`, and the folders that a browser
    whose profile is in it made for its socket elsewhere (left behind when it
    was killed)."""
    import glob

    for link in glob.glob(os.path.join(glob.escape(scratch), "*", "SingletonSocket")):
        try:
            socket = os.readlink(link)
        except OSError:
            continue
        if os.path.isabs(socket) and os.path.basename(socket) == "SingletonSocket":
            shutil.rmtree(os.path.dirname(socket), ignore_errors=True)
    shutil.rmtree(scratch, ignore_errors=True)


# the longest path of a socket (a Unix socket's address holds 108 bytes with
# its end), and where Chromium makes its socket in its temporary folder
SOCKET_PATH_LENGTH = 107
BROWSER_SOCKET = os.path.join("org.chromium.Chromium.XXXXXX", "SingletonSocket")


def _guard(timeout, figure, scratch, suffix):
    """The guard's program: run the writer (with the figure in the file
    descriptor `figure`, the export's folder `scratch` and the image's
    extension `suffix`), and end the export when the writer ended, after
    `timeout` seconds or when the kernel is gone (its stdin ends). The image
    it hands over on stdout; it removes the export's folder whatever happened.
    Exits with the writer's status, TIMED_OUT, or 1 with the reason after a NUL
    character on stderr."""
    token = os.environ[MARK]
    try:
        writer = subprocess.Popen(
            [sys.executable, "-P", os.path.abspath(__file__), "write", str(figure), scratch, suffix],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, pass_fds=(figure,))
        ended, reasons = threading.Event(), []

        def watch(reason, wait, *args):
            wait(*args)
            reasons.append(reason)
            ended.set()

        threading.Thread(target=watch, args=("kernel", _wait_for_end, 0), daemon=True).start()
        threading.Thread(target=watch, args=("writer", writer.wait), daemon=True).start()
        reason = reasons[0] if ended.wait(timeout) else "time"
        end_processes(token)
        if reason == "writer" and writer.returncode == 0:
            with open(os.path.join(scratch, "image" + suffix), "rb") as image:
                shutil.copyfileobj(image, sys.stdout.buffer)
            sys.stdout.flush()
    finally:
        _remove_scratch(scratch)
    if reason == "time":
        sys.exit(TIMED_OUT)
    if reason == "kernel":  # nobody takes the image
        sys.exit(1)
    if writer.returncode < 0:
        sys.stderr.write("\0" + _ended_by(-writer.returncode))
        sys.exit(1)
    sys.exit(writer.returncode)


def _write(figure, scratch, suffix):
    """The writer's program: make the export's folder `scratch` and write
    the figure (JSON in the file descriptor `figure`) into it, as the image
    "image" + `suffix`; a failure's message follows a NUL character on
    stderr. When the guard is gone (its stdin ends) it ends the export and
    removes the folder. Kaleido's temporary files go to the folder, and so do
    the browser's own where its socket's path fits there."""
    try:
        os.mkdir(scratch, 0o700)
    except OSError as error:
        sys.stderr.write(f"\0{type(error).__name__}: {error}")
        sys.exit(1)

    def end_with_guard():
        _wait_for_end(0)
        end_processes(os.environ[MARK])
        _remove_scratch(scratch)
        os._exit(1)

    threading.Thread(target=end_with_guard, daemon=True).start()
    import tempfile

    if len(os.path.join(scratch, BROWSER_SOCKET)) <= SOCKET_PATH_LENGTH:
        os.environ["TMPDIR"] = scratch
    tempfile.tempdir = scratch
    try:
        with os.fdopen(figure, "rb") as file:
            file.seek(0)
            figure_json = file.read().decode("utf-8")
        import plotly.io as pio

        pio.write_image(pio.from_json(figure_json, skip_invalid=True), os.path.join(scratch, "image" + suffix))
    except Exception as error:
        sys.stderr.write(f"\0{type(error).__name__}: {error}")
        sys.exit(1)


# ------------------------------------------------------------ the kernel side ---
class ImageExport:
    """The static images of one figure (given as JSON), written one after
    another (`run`, or `start` on a thread of its own) until `end` is called,
    each by the export's programs, ended with everything they started after
    `timeout` seconds; `show(export)` is called whenever an image was written
    or failed. `notices()` tells the state of each image."""

    def __init__(self, figure_json, files, show, timeout):
        self.figure_json = figure_json
        self.files = [os.fspath(file) for file in files]
        self.show = show
        self.timeout = timeout
        self.ended = False
        # per file: None while it is being written, "" once written, else what failed
        self.failures = [None] * len(self.files)
        self._running = None  # the guard that runs and its mark
        self._lock = threading.Lock()

    def notices(self):
        """(kind, text) of each image: "info" while it is being written,
        "success" once written, "error" with what failed."""
        found = []
        for file, failure in zip(self.files, self.failures):
            if failure is None:
                found.append(("info", f"Writing the static image {file!r} ..."))
            elif failure:
                found.append(("error", failure))
            else:
                found.append(("success", f"The static image {file!r} was written."))
        return found

    def start(self):
        """Run the export on a thread of its own (counted as background
        work), or at once in the synchronous mode."""
        from vireolib import _environment
        from vireolib.helper.asynchronous import track_thread

        if _environment.DEACTIVATE_ASYNC_CALLS:
            self.run()
            return
        thread = threading.Thread(target=self.run, name="vireolib-image-export", daemon=True)
        thread.start()
        track_thread(thread)

    def run(self):
        from vireolib.helper.asynchronous import call_at_stop

        call_at_stop(_end_running_exports)
        _RUNNING_EXPORTS.add(self)
        try:
            for index, file in enumerate(self.files):
                try:
                    self.write(file)
                    failure = ""
                except _ExportEnded:
                    return
                except (StaticImageTimeout, RuntimeError) as error:
                    failure = str(error)
                except Exception as error:  # the program could not start: said beside the figure
                    failure = f"The static image {file!r} could not be written: {type(error).__name__}: {error}"
                with self._lock:
                    if self.ended:
                        return
                    self.failures[index] = failure
                self.show(self)
        except BaseException:  # reported, never lost
            logging.getLogger("vireolib").error("vireolib: the static image export failed", exc_info=True)
        finally:
            _RUNNING_EXPORTS.discard(self)

    def write(self, file):
        """Write the figure to `file`: StaticImageTimeout after the time
        limit, else a RuntimeError with the image engine's own message
        (_ExportEnded once the export was ended)."""
        import pathlib
        import secrets
        import tempfile

        token = secrets.token_hex(16)
        # the export's folder, which its programs make and remove (see _write)
        scratch = os.path.join(tempfile.gettempdir(), f"vireolib-{token[:8]}")
        # the guard's messages go to a file: a browser that outlives it would
        # hold a pipe open; the figure and the image go through files without a
        # name, which nothing leaves behind
        with tempfile.TemporaryFile("w+") as messages, tempfile.TemporaryFile() as figure, \
                tempfile.TemporaryFile() as image:
            figure.write(self.figure_json.encode("utf-8"))
            figure.flush()
            with self._lock:
                if self.ended:
                    raise _ExportEnded()
                # (plotly reads the image's format from the file's extension)
                process = subprocess.Popen(
                    [sys.executable, "-I", "-S", os.path.abspath(__file__), "guard", str(self.timeout),
                     str(figure.fileno()), scratch, pathlib.Path(file).suffix],
                    stdin=subprocess.PIPE, stdout=image, stderr=messages, pass_fds=(figure.fileno(),),
                    start_new_session=True, env={**os.environ, MARK: token})
                self._running = (process, token)
            timed_out = False
            try:
                process.wait(self.timeout + GRACE)
            except subprocess.TimeoutExpired:
                timed_out = True
            finally:
                with self._lock:
                    self._running = None
                _end(process, token)
                process.stdin.close()
                process.wait()
                _remove_scratch(scratch)  # left by a guard killed with its writer
            with self._lock:
                if self.ended:
                    raise _ExportEnded()
                if process.returncode == 0:
                    try:
                        # where and as plotly's write_image writes it: a folder
                        # of that name is an error, not a place to put it in
                        image.seek(0)
                        pathlib.Path(file).write_bytes(image.read())
                        return
                    except OSError as error:
                        raise RuntimeError(f"The static image {file!r} could not be written: "
                                           f"{type(error).__name__}: {error}") from None
            messages.seek(0)
            errors = messages.read()
        if timed_out or process.returncode == TIMED_OUT:
            raise StaticImageTimeout(
                f"The static image {file!r} was not written within {self.timeout} seconds and its export was "
                "stopped: the browser that plotly's image engine (kaleido) starts did not answer. Please check "
                "that Chrome or Chromium is installed and starts on this machine (kaleido uses the one that the "
                "environment variable BROWSER_PATH names, if set).")
        lines = [line for line in errors.strip().splitlines() if line.strip()]
        reason = (errors.rsplit("\0", 1)[1].strip() if "\0" in errors
                  else _ended_by(-process.returncode) if process.returncode < 0
                  else lines[-1] if lines else f"the program that writes it ended with code {process.returncode}")
        raise RuntimeError(f"The static image {file!r} could not be written: {reason}")

    def end(self):
        """End the export at once: its programs with everything they
        started; no further image is written and nothing more is shown.
        Returns once its guard is gone, so that an export started next never
        runs beside it."""
        with self._lock:
            self.ended = True
            running, self._running = self._running, None
        if running is not None:
            _end(*running)
            try:
                # killed, it is gone within moments (its thread waits for it too)
                running[0].wait(GUARD_END_WAIT)
            except subprocess.TimeoutExpired:
                pass


def _end(guard, token):
    """End the export of `guard` (a Popen) marked `token`: the guard's own
    process group too while the guard has not been waited for (elsewhere than
    on Linux only that group is found)."""
    end_processes(token, guard.pid if guard.returncode is None else None)


# exports that run: ended as the interpreter ends, before its background work
# is waited for (their threads wait for their programs)
_RUNNING_EXPORTS = weakref.WeakSet()


def _end_running_exports():
    for export in list(_RUNNING_EXPORTS):
        export.end()


if hasattr(os, "register_at_fork"):  # a forked child's end is not the end of this one's exports
    os.register_at_fork(after_in_child=_RUNNING_EXPORTS.clear)


if __name__ == "__main__":
    if sys.argv[1] == "guard":
        _guard(float(sys.argv[2]), int(sys.argv[3]), *sys.argv[4:6])
    else:
        _write(int(sys.argv[2]), *sys.argv[3:5])
