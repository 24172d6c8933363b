#!/usr/bin/env python3
"""Opens pages of the browser build in one headless Chromium and checks what each one says.

Driven through Chromium's DevTools protocol over --remote-debugging-pipe (no port, no
library beyond Python's own), so a page can be clicked as a viewer clicks it: a real
mouse press and release, which the browser counts as the gesture that lets sound play.

  page_probe.py BASE_URL PROFILE_DIR < CASES

Each line of CASES is  PAGE | ACTION | PAGE_TEXT | CONSOLE_TEXT  (blank lines and lines
starting with # are skipped):
  PAGE          the page's path and query below BASE_URL
  ACTION        "-", or steps joined by " then ", each done in turn:
                  throttle KBPS  (first, before the page is asked for) the network
                                 gives KBPS kilobytes a second, nothing from the cache
                  click X,Y      once the page says "Click to start", a left click at
                                 X,Y in CSS pixels (the line then says how long the page
                                 took to offer the start)
                  key NAME       a key pressed and released: Enter, Space, Escape,
                                 ArrowLeft, ArrowRight, f
                  wait REGEX     until the title, a newline and the message match
                  window W,H,R   the window becomes W x H CSS pixels at R device pixels
                                 per CSS pixel (as a resize, or a window moved to
                                 another screen)
                  canvas REGEX   until the canvas's box matches: "WxH+LEFT+TOP DWxDH",
                                 its CSS size and place rounded to whole pixels, then
                                 its drawing size
                  playing        until the program runs (the page's keys reach it)
                  fullscreen     until the page is shown fullscreen
                  still, moving  the picture is the same, or not, in two screenshots
                                 1 s apart (taken 0.5 s after the step before)
                  changed-by KEY the picture differs after KEY (a screenshot before
                                 it and one 0.7 s after)
                  again          once the title reads "done", a click on the "Watch
                                 again" button; then until the title reads otherwise
  PAGE_TEXT     a regular expression the page's title, a newline and its message must
                match (re.search)
  CONSOLE_TEXT  "-", or a regular expression the console's lines, joined by newlines,
                must match
A case fails when its texts do not match within CASE_SECONDS (default 60). Prints one
line per case; exits 0 when every case held, 1 otherwise.
"""
import ctypes
import json
import os
import re
import select
import signal
import subprocess
import sys
import time

# Chromium refuses to start as root with its sandbox; any other user keeps it.
NO_SANDBOX = ["--no-sandbox"] if hasattr(os, "geteuid") and os.geteuid() == 0 else []
# The browser's WebGL: scripts/web-check.sh names it (WEB_CHECK_WEBGL, its flags); run
# alone, Chromium's SwiftShader.
WEBGL_FLAGS = os.environ.get("WEB_CHECK_WEBGL", "--use-gl=angle --use-angle=swiftshader "
                             "--enable-unsafe-swiftshader").split()
CASE_SECONDS = float(os.environ.get("CASE_SECONDS", "60"))
PAGE_STATE = ("JSON.stringify([document.title, "
              "(document.getElementById('message') || {}).textContent || ''])")
CANVAS_BOX = ("(() => { const c = document.getElementById('canvas'); const r = c.getBoundingClientRect(); "
              "return [r.width, r.height, r.left, r.top].map(Math.round).join(',') + ',' + c.width + ',' + c.height; })()")
AGAIN_BOX = ("(() => { const b = document.getElementById('again'); if (!b || b.classList.contains('hidden')) return ''; "
             "const r = b.getBoundingClientRect(); return (r.left + r.width / 2) + ',' + (r.top + r.height / 2); })()")
KEYS = {"Enter": ("Enter", "Enter", 13, "\r"), "Space": (" ", "Space", 32, " "), "Escape": ("Escape", "Escape", 27, ""),
        "ArrowLeft": ("ArrowLeft", "ArrowLeft", 37, ""), "ArrowRight": ("ArrowRight", "ArrowRight", 39, ""),
        "f": ("f", "KeyF", 70, "f")}


class Browser:
    """One headless Chromium; calls go to fd 3 and answers come back on fd 4, NUL-ended JSON."""

    def __init__(self, profile, log):
        to_browser = os.pipe()
        from_browser = os.pipe()

        # The pipes' own ends are not inherited (Python opens them close-on-exec); the
        # copies at 3 and 4 are.
        def in_child():
            # The browser ends with this script, however it ends (PR_SET_PDEATHSIG).
            ctypes.CDLL(None).prctl(1, signal.SIGTERM)
            reads, writes = os.dup(to_browser[0]), os.dup(from_browser[1])
            os.dup2(reads, 3)
            os.dup2(writes, 4)

        self.process = subprocess.Popen(
            ["chromium", "--headless=new"] + NO_SANDBOX + WEBGL_FLAGS +
            ["--disable-background-networking", "--disable-extensions", "--disable-sync", "--no-first-run",
             "--disable-default-apps", "--disable-component-update", "--hide-scrollbars",
             "--user-data-dir=" + profile, "--window-size=640,480", "--remote-debugging-pipe", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, preexec_fn=in_child, close_fds=False)
        os.close(to_browser[0])
        os.close(from_browser[1])
        self.writes, self.reads = to_browser[1], from_browser[0]
        self.pending = b""
        self.next_id = 0
        self.console = {}  # session id: console lines and uncaught exceptions

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def _receive(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.reads], [], [], left)[0]:
                raise TimeoutError("the browser did not answer")
            chunk = os.read(self.reads, 1 << 20)
            if not chunk:
                raise EOFError("the browser closed its end (it exited with %s)" % self.process.poll())
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def _note_event(self, message):
        lines = self.console.setdefault(message.get("sessionId"), [])
        params = message.get("params", {})
        if message.get("method") == "Runtime.consoleAPICalled":
            lines.append(" ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", [])))
        elif message.get("method") == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            lines.append(details.get("exception", {}).get("description", details.get("text", "")))

    def call(self, method, params=None, session=None, timeout=30):
        self.next_id += 1
        request = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            request["sessionId"] = session
        os.write(self.writes, json.dumps(request).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            message = self._receive(deadline)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"].get("message")))
                return message.get("result", {})
            self._note_event(message)


def page_state(browser, session):
    try:
        result = browser.call("Runtime.evaluate", {"expression": PAGE_STATE, "returnByValue": True}, session)
        title, text = json.loads(result.get("result", {}).get("value", '["", ""]'))
    except RuntimeError:  # the page is between documents
        title, text = "", ""
    return title, text


def wait_for(browser, session, holds, deadline):
    while True:
        title, text = page_state(browser, session)
        if holds(title, text) or time.monotonic() > deadline:
            return title, text
        time.sleep(0.1)


def click(browser, session, x, y):
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent",
                     {"type": kind, "x": x, "y": y, "button": "left", "buttons": 1, "clickCount": 1}, session)


def press(browser, session, name):
    key, code, number, text = KEYS[name]
    for kind in ("keyDown", "keyUp"):
        event = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": number}
        if kind == "keyDown" and text:
            event["text"] = text
        browser.call("Input.dispatchKeyEvent", event, session)


def evaluate(browser, session, expression):
    try:
        return browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                            session).get("result", {}).get("value", "")
    except RuntimeError:
        return ""


def screenshot(browser, session):
    return browser.call("Page.captureScreenshot", {"format": "png"}, session)["data"]


def canvas_box(browser, session):
    box = evaluate(browser, session, CANVAS_BOX).split(",")
    return "%sx%s+%s+%s %sx%s" % tuple(box) if len(box) == 6 else ""


def poll(check, deadline):
    while True:
        seen = check()
        if seen[0] or time.monotonic() > deadline:
            return seen
        time.sleep(0.1)


def do_step(browser, session, step, deadline, opened):
    """One step of a case's action; None when it held, else why not."""
    verb, _, rest = step.partition(" ")
    if verb == "click":
        x, y = (float(v) for v in rest.split(","))
        title, text = wait_for(browser, session, lambda t, m: m == "Click to start", deadline)
        if text != "Click to start":
            return "never asked for a click (title %r, message %r)" % (title, text)
        opened["offered"] = time.monotonic() - opened["at"]
        click(browser, session, x, y)
    elif verb == "key":
        press(browser, session, rest)
    elif verb == "wait":
        title, text = wait_for(browser, session, lambda t, m: re.search(rest, t + "\n" + m), deadline)
        if not re.search(rest, title + "\n" + text):
            return "waited for %r: title %r, message %r" % (rest, title, text)
    elif verb == "window":
        w, h, ratio = (float(v) for v in rest.split(","))
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": int(w), "height": int(h), "deviceScaleFactor": ratio, "mobile": False}, session)
    elif verb == "canvas":
        held, box = poll(lambda: (lambda b: (re.search(rest, b), b))(canvas_box(browser, session)), deadline)
        if not held:
            return "the canvas's box is %r, not %r" % (box, rest)
    elif verb == "playing":
        held, _ = poll(lambda: (lambda v: (v is True, v))(
            evaluate(browser, session, "!!(window.Module && Module.duskwavePlaying)")), deadline)
        if not held:
            return "the program never started (title %r)" % page_state(browser, session)[0]
    elif verb == "changed-by":
        before = screenshot(browser, session)
        press(browser, session, rest)
        time.sleep(0.7)
        if screenshot(browser, session) == before:
            return "the picture did not change"
    elif verb == "fullscreen":
        held, _ = poll(lambda: (lambda v: (v is True, v))(
            evaluate(browser, session, "!!document.fullscreenElement")), deadline)
        if not held:
            return "the page is not fullscreen"
    elif verb in ("still", "moving"):
        def shot():
            return screenshot(browser, session)
        time.sleep(0.5)
        first = shot()
        time.sleep(1)
        same = shot() == first
        if same != (verb == "still"):
            return "the picture %s" % ("changed" if verb == "still" else "did not change")
    elif verb == "again":
        wait_for(browser, session, lambda t, m: t == "done", deadline)
        held, where = poll(lambda: (lambda w: (w, w))(evaluate(browser, session, AGAIN_BOX)), deadline)
        if not held:
            return "no \"Watch again\" button (title %r)" % page_state(browser, session)[0]
        click(browser, session, *(float(v) for v in where.split(",")))
        title, _ = wait_for(browser, session, lambda t, m: t != "done", deadline)
        if title == "done":
            return "the page did not start again"
    else:
        return "unknown step %r" % step
    return None


def run_case(browser, base, page, action, page_text, console_text):
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    try:
        browser.call("Runtime.enable", session=session)
        steps = [] if action == "-" else [step.strip() for step in action.split(" then ")]
        if steps and steps[0].startswith("throttle "):
            rate = float(steps.pop(0).split()[1]) * 1024
            browser.call("Network.enable", session=session)
            browser.call("Network.setCacheDisabled", {"cacheDisabled": True}, session)
            browser.call("Network.emulateNetworkConditions", {"offline": False, "latency": 0, "downloadThroughput": rate,
                                                              "uploadThroughput": rate}, session)
        opened = {"at": time.monotonic()}
        browser.call("Page.navigate", {"url": base + page}, session)
        deadline = time.monotonic() + CASE_SECONDS
        for number, step in enumerate(steps, 1):
            why = do_step(browser, session, step, deadline, opened)
            if why:
                return False, "step %d, %s: %s" % (number, step, why)
        console = browser.console.setdefault(session, [])

        def holds(title, text):
            return re.search(page_text, title + "\n" + text) and (
                console_text == "-" or re.search(console_text, "\n".join(console)))

        title, text = wait_for(browser, session, holds, deadline)
        if holds(title, text):
            said = text.splitlines()[0] if text else "title " + title
            if "offered" in opened:
                said += " (the start offered %.2f s after the page was asked for)" % opened["offered"]
            return True, said
        return False, "title %r, message %r, console %r" % (title, text, console[-5:])
    finally:
        browser.call("Target.closeTarget", {"targetId": target})


def main():
    base, profile = sys.argv[1], sys.argv[2]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    cases = [[field.strip() for field in line.split("|")] for line in sys.stdin
             if line.strip() and not line.lstrip().startswith("#")]
    if not cases:
        print("page_probe: no cases on the standard input")
        return 1
    with open(os.path.join(profile + ".log"), "ab") as log:
        browser = Browser(profile, log)
        failed = 0
        try:
            for page, action, page_text, console_text in cases:
                try:
                    held, seen = run_case(browser, base, page, action, page_text, console_text)
                except (TimeoutError, EOFError, RuntimeError) as e:
                    held, seen = False, str(e)
                print("  %s %s: %s" % ("ok    " if held else "FAILED", page, seen), flush=True)
                failed += not held
        finally:
            browser.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
