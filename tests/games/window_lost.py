#!/usr/bin/env python3
"""A game window destroyed by another program under the game, on an X server of our own (Xvfb).

The runner runs a game that prints a line every step in a real window on a fresh Xvfb display;
once a few lines are out, this script, as another X client, destroys every top-level window
there that has a name. The runner must then say so in one line on standard error, end through its
normal shutdown (the temporary folder removed) and exit with status 1. Exits 77 (skipped) when
Xvfb is missing.

    window_lost.py RUNNER PACKER GAME_FOLDER WORK_FOLDER
"""
import ctypes
import os
import re
import shutil
import subprocess
import sys
import threading
import time

SKIP = 77
LINE = re.compile(r"^the game's window was destroyed under the game \(X error Bad(Window|Drawable)\); ending the game$",
                  re.MULTILINE)


def load_x11():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def start_server():
    """Starts Xvfb on a free display (-displayfd: it writes the number once it is ready)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "640x480x24"],
                              pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def destroy_named_windows(x11, display, deadline):
    """Destroys every named top-level window, trying until one is found or the deadline passes."""
    destroyed = 0
    while destroyed == 0 and time.monotonic() < deadline:
        root_out, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root_out), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
            for i in range(count.value):
                name = ctypes.c_char_p()
                if x11.XFetchName(display, children[i], ctypes.byref(name)) and name.value:
                    x11.XDestroyWindow(display, children[i])
                    destroyed += 1
                if name:
                    x11.XFree(name)
            if children:
                x11.XFree(children)
        x11.XSync(display, 0)
        if destroyed == 0:
            time.sleep(0.1)
    return destroyed


def main():
    runner, packer, game_folder, work = (os.path.abspath(arg) for arg in sys.argv[1:5])
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed: skipped")
        return SKIP
    x11 = load_x11()
    shutil.rmtree(work, ignore_errors=True)
    for folder in ("home", "tmp", "cwd"):
        os.makedirs(os.path.join(work, folder))
    game = os.path.join(work, "game.win")
    subprocess.run([packer, game_folder, game], check=True)

    server, display_name = start_server()
    failures = []
    streams = {}
    try:
        env = {key: value for key, value in os.environ.items()
               if key not in ("RUNNER_HEADLESS", "RUNNER_FRAMES", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY")}
        home = os.path.join(work, "home")
        env.update(DISPLAY=display_name, RUNNER_FRAMES="100000", RUNNER_FIXED_CLOCK="1", SDL_AUDIODRIVER="dummy",
                   ALSOFT_DRIVERS="null", LP_NUM_THREADS="1", HOME=home, XDG_DATA_HOME=home, XDG_CONFIG_HOME=home,
                   XDG_RUNTIME_DIR=home, TMPDIR=os.path.join(work, "tmp"),
                   ASAN_OPTIONS="detect_leaks=0:abort_on_error=1")
        game_run = subprocess.Popen([runner, "-game", game], env=env, cwd=os.path.join(work, "cwd"),
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The window is up after the first steps (it is shown at the first frame); the rest of
        # both streams is read on threads of their own, so that a full pipe never holds the runner.
        first_lines = [game_run.stdout.readline() for _ in range(5)]
        if first_lines != ["a step\n"] * 5:
            failures.append("the game did not start: %r" % first_lines)
        readers = [threading.Thread(target=lambda name=name: streams.update({name: getattr(game_run, name).read()}))
                   for name in ("stdout", "stderr")]
        for reader in readers:
            reader.start()

        display = x11.XOpenDisplay(display_name.encode())
        destroyed = 0
        if display:
            destroyed = destroy_named_windows(x11, display, time.monotonic() + 60)
            x11.XCloseDisplay(display)
        else:
            failures.append("cannot open " + display_name)
        if destroyed == 0:
            failures.append("no window to destroy was found")
        try:
            game_run.wait(timeout=120)
        except subprocess.TimeoutExpired:
            game_run.kill()
            game_run.wait()
            failures.append("the runner did not end")
        for reader in readers:
            reader.join()
        if game_run.returncode != 1:
            failures.append("exit status %d, not 1" % game_run.returncode)
        if len(LINE.findall(streams.get("stderr", ""))) != 1:
            failures.append("standard error does not say once: " + LINE.pattern)
        left = os.listdir(os.path.join(work, "tmp"))
        if left:
            failures.append("left in the temporary folder: %s" % left)
    finally:
        server.terminate()
        server.wait()
    if failures:
        print("window lost: " + "; ".join(failures) + "\n--- standard error\n" + streams.get("stderr", ""))
        return 1
    print("window lost: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
