#!/usr/bin/env python3
"""Plays the web build in headless Chromium: the autopilot drives level 1 to the results dialogue.

Serves build/web on 127.0.0.1, drives Chromium through chromedriver's WebDriver protocol (no client
library needed), and checks the game's log lines, that the saves reached the browser's storage and
are read back after a reload, and that landscape and portrait screenshots are not blank.

  python3 tests/web/browser_test.py [--web-dir build/web] [--out build/web-test] [--timeout 300]
"""
import argparse
import base64
import http.server
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request
import zlib

SAVES = "/home/web_user/.local/share/tightspot"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


def serve(folder):
    port = free_port()
    handler = lambda *a, **k: Quiet(*a, directory=folder, **k)  # noqa: E731
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, port


class WebDriver:
    def __init__(self, port):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=120) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise RuntimeError(f"{method} {path}: {e.read().decode(errors='replace')[:500]}") from None

    def start(self, width, height):
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {
                "binary": "/usr/bin/chromium",
                "args": ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--use-angle=swiftshader",
                         "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
                         f"--window-size={width},{height}"],
            },
        }}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def s(self, path):
        return f"/session/{self.session}{path}"

    def go(self, url):
        self.call("POST", self.s("/url"), {"url": url})

    def js(self, script, *args):
        return self.call("POST", self.s("/execute/sync"), {"script": script, "args": list(args)})

    def js_async(self, script):
        return self.call("POST", self.s("/execute/async"), {"script": script, "args": []})

    def size(self, width, height):
        self.call("POST", self.s("/window/rect"), {"width": width, "height": height})

    def tap(self, x, y):
        finger = {"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"}, "actions": [
            {"type": "pointerMove", "duration": 0, "x": int(x), "y": int(y), "origin": "viewport"},
            {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": 120},
            {"type": "pointerUp", "button": 0}]}
        self.call("POST", self.s("/actions"), {"actions": [finger]})

    def screenshot(self):
        return base64.b64decode(self.call("GET", self.s("/screenshot")))

    def quit(self):
        if self.session:
            try:
                self.call("DELETE", self.s(""))
            except Exception:
                pass


def png_pixels(png):
    """RGB(A) rows of an 8-bit, non-interlaced PNG (what Chromium writes)."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(png):
        n, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), f"unexpected PNG format {depth}/{colour}"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def distinct_colours(png):
    w, h, ch, rows = png_pixels(png)
    seen = set()
    for y in range(0, h, 4):
        row = rows[y]
        for x in range(0, w, 4):
            seen.add(row[x * ch:x * ch + 3])
    return len(seen)


def centre_of(png, colour_test, x_range):
    """The centre of the pixels passing colour_test within x_range (fractions of the width)."""
    w, h, ch, rows = png_pixels(png)
    xs, ys = [], []
    for y in range(0, h, 2):
        row = rows[y]
        for x in range(int(w * x_range[0]), int(w * x_range[1]), 2):
            if colour_test(row[x * ch], row[x * ch + 1], row[x * ch + 2]):
                xs.append(x)
                ys.append(y)
    if len(xs) < 50:
        return None
    return sum(xs) / len(xs), sum(ys) / len(ys)


def wait_for(driver, what, test, timeout):
    end = time.time() + timeout
    lines = []
    while time.time() < end:
        lines = driver.js("return window.tsLog || [];") or []
        if test(lines):
            return lines
        time.sleep(1)
    # A failure repeats itself every frame; its first lines say most.
    head = "\n  ".join(lines[:40])
    raise AssertionError(f"timed out waiting for {what}; the first log lines:\n  {head}")


def stored_files(driver):
    # IDBFS keeps one entry per path in the database named after its mount point.
    return driver.js_async(f"""
        const done = arguments[arguments.length - 1];
        const open = indexedDB.open({json.dumps(SAVES)});
        open.onerror = () => done([]);
        open.onsuccess = () => {{
          const db = open.result;
          if (!db.objectStoreNames.contains('FILE_DATA')) {{ done([]); return; }}
          const keys = db.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
          keys.onsuccess = () => done(keys.result.map(String));
          keys.onerror = () => done([]);
        }};""") or []


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web-dir", default="build/web")
    ap.add_argument("--out", default="build/web-test")
    ap.add_argument("--timeout", type=float, default=300)
    o = ap.parse_args()
    page = os.path.join(o.web_dir, "tightspot.html")
    if not os.path.exists(page):
        sys.exit(f"browser test: no {page}; build it with scripts/web.sh")
    os.makedirs(o.out, exist_ok=True)

    server, port = serve(o.web_dir)
    driver_port = free_port()
    chromedriver = subprocess.Popen(["chromedriver", f"--port={driver_port}"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
    driver = WebDriver(driver_port)
    failures = []
    try:
        for _ in range(50):
            try:
                driver.call("GET", "/status")
                break
            except Exception:
                time.sleep(0.2)
        driver.start(1280, 720)
        url = f"http://127.0.0.1:{port}/tightspot.html"

        driver.go(url + "?autopilot")
        lines = wait_for(driver, "level 1 to end", lambda ls: any(l.startswith("Level 1 ended:") for l in ls),
                         o.timeout)
        bar = driver.js("return document.getElementById('fill').style.width;")
        if bar != "100%":
            failures.append(f"the loading bar stopped at {bar}")
        ended = [l for l in lines if l.startswith("Level 1 ended:")]
        if ended != ["Level 1 ended: Complete"]:
            failures.append(f"the autopilot did not complete level 1: {ended}")
        for bad in ("Page error", "shader", "GL error", "Aborted", "exception"):
            hits = [l for l in lines if bad.lower() in l.lower()]
            if hits:
                failures.append(f"log lines with '{bad}': {hits[:3]}")
        time.sleep(2)  # the results dialogue slides in
        shot = driver.screenshot()
        with open(os.path.join(o.out, "landscape.png"), "wb") as f:
            f.write(shot)
        colours = distinct_colours(shot)
        if colours < 50:
            failures.append(f"the landscape screenshot is nearly blank ({colours} colours)")

        # The results dialogue's "Next" (the amber button in the middle) by a finger: touch reaches
        # the game's UI, and the autopilot plays the next level.
        nxt = centre_of(shot, lambda r, g, b: r >= 245 and 165 <= g <= 195 and b <= 20, (0.3, 0.7))
        if nxt is None:
            failures.append("no Next button on the results dialogue")
        else:
            audio = "return Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none';"
            before = driver.js(audio)
            driver.tap(*nxt)
            time.sleep(0.5)
            after = driver.js(audio)
            # Browsers hold sound back until the player first touches the page.
            if (before, after) != ("suspended", "running"):
                failures.append(f"audio before and after the first touch: {before}, {after}")
            lines = wait_for(driver, "level 2 to end after tapping Next",
                             lambda ls: any(l.startswith("Level 2 ended:") for l in ls), o.timeout)
            ended = [l for l in lines if l.startswith("Level 2 ended:")]
            if ended != ["Level 2 ended: Complete"]:
                failures.append(f"the autopilot did not complete level 2 after Next: {ended}")

        files = stored_files(driver)
        for want in ("/preferences.sqlite", "/replays/run-000001.tsreplay"):
            if not any(k.endswith(want) for k in files):
                failures.append(f"{want} not in the browser's storage (it has {files})")

        # A reload reads the saves back: the preferences are not created anew.
        driver.size(720, 1280)
        driver.go(url)
        lines = wait_for(driver, "the game to start after a reload", lambda ls: len(ls) > 0 and
                         driver.js("return !!(window.Module && Module.calledRun);"), 60)
        time.sleep(4)
        exists = driver.js(f"try {{ return FS.stat({json.dumps(SAVES + '/replays/run-000001.tsreplay')}).size; }}"
                           " catch (e) { return 0; }")
        if not exists:
            failures.append("after a reload the saved replay is not back in the game's file system")
        shot = driver.screenshot()
        with open(os.path.join(o.out, "portrait.png"), "wb") as f:
            f.write(shot)
        w, h, _, _ = png_pixels(shot)
        colours = distinct_colours(shot)
        if h <= w:
            failures.append(f"the portrait screenshot is {w}x{h}")
        if colours < 50:
            failures.append(f"the portrait screenshot is nearly blank ({colours} colours)")
        with open(os.path.join(o.out, "log.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
    finally:
        driver.quit()
        chromedriver.terminate()
        chromedriver.wait(timeout=10)
        server.shutdown()

    for f in failures:
        print("FAIL:", f)
    print(f"browser: {0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
