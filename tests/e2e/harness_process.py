"""Waiting, and the child processes of a test run: they die with the harness, stop within a
limit, and report their memory."""

import ctypes
import signal
import subprocess
import time


class HarnessError(AssertionError):
    """A step of the harness did not happen in time or failed; the message says which."""


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Polls predicate until it returns something truthy, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent():
    """Runs in each child before exec: if this harness is killed outright (a ctest timeout),
    the kernel takes Xvfb, openbox and the program down with it."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def terminate_on_signal():
    """SIGTERM and SIGHUP unwind like an exception, so every `with Session()` cleans up."""
    def handler(signum, _frame):
        raise SystemExit(128 + signum)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, handler)


def stop_process(proc, grace=3.0):
    """Terminates, then kills; never waits without a limit."""
    if proc is None or proc.poll() is not None:
        return
    try:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    except ProcessLookupError:
        pass


def process_status_kb(pid, field="VmRSS"):
    """A memory figure of /proc/<pid>/status in kB (VmRSS, VmHWM...)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise HarnessError(f"no {field} in /proc/{pid}/status")
