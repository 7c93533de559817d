#!/usr/bin/env python3
"""A game whose script never yields, ended from outside by signals.

The runner runs a game (checks/no_yield) whose third step loops for ever and whose game-end event
loops for ever too. Once the game says it is looping, this script sends it signals:
- one SIGINT, or one SIGTERM, on either script engine: the game is asked to end; about 2 s later
  the looping script is stopped with the run-time error "script did not yield; stopped", and the
  run ends through its normal end (the game-end event runs once, its own loop stopped at once;
  the temporary folder is removed) with status 1;
- two SIGINTs: the second ends the process at once with status 130.
Headless, with a fixed clock (the 2 s are the player's, counted on the system clock).

    no_yield.py RUNNER PACKER GAME_FOLDER WORK_FOLDER
"""
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

STOPPED = "script did not yield; stopped"


def run_case(runner, game, work, name, signals, engine_args):
    """Runs the game until it loops, sends `signals` 0.3 s apart and answers the failures."""
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    for sub in ("home", "tmp", "cwd"):
        os.makedirs(os.path.join(folder, sub))
    home = os.path.join(folder, "home")
    env = {key: value for key, value in os.environ.items() if key != "RUNNER_FRAMES"}
    env.update(RUNNER_HEADLESS="1", RUNNER_FIXED_CLOCK="1", SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               ALSOFT_DRIVERS="null", HOME=home, XDG_DATA_HOME=home, XDG_CONFIG_HOME=home,
               TMPDIR=os.path.join(folder, "tmp"), ASAN_OPTIONS="detect_leaks=0:abort_on_error=1")
    run = subprocess.Popen([runner, "-game", game] + engine_args, env=env, cwd=os.path.join(folder, "cwd"),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    failures = []
    lines = []
    while True:
        line = run.stdout.readline()
        if not line or line == "looping\n":
            break
        lines.append(line)
    if line != "looping\n":
        run.kill()
        run.wait()
        return ["%s: the game never said it loops: %r" % (name, lines)]
    streams = {}
    readers = [threading.Thread(target=lambda stream=stream: streams.update({stream: getattr(run, stream).read()}))
               for stream in ("stdout", "stderr")]
    for reader in readers:
        reader.start()
    time.sleep(0.2)  # well inside the loop
    for i, number in enumerate(signals):
        if i > 0:
            time.sleep(0.3)
        run.send_signal(number)
    signalled = time.monotonic()
    try:
        run.wait(timeout=60)
    except subprocess.TimeoutExpired:
        run.kill()
        run.wait()
        failures.append("%s: the runner did not end" % name)
    took = time.monotonic() - signalled
    for reader in readers:
        reader.join()
    out, err = streams.get("stdout", ""), streams.get("stderr", "")
    if len(signals) == 2:
        if run.returncode != 130:
            failures.append("%s: exit status %d, not 130" % (name, run.returncode))
        if took > 1.5:
            failures.append("%s: the second SIGINT took %.1f s to end the process" % (name, took))
        if "game end" in out:
            failures.append("%s: the game-end event ran" % name)
    else:
        if run.returncode != 1:
            failures.append("%s: exit status %d, not 1" % (name, run.returncode))
        if took < 1.9:
            failures.append("%s: stopped %.1f s after the signal, before the 2 s" % (name, took))
        if err.count(STOPPED) != 1:
            failures.append("%s: standard error does not say once %r" % (name, STOPPED))
        if out.count("game end\n") != 1:
            failures.append("%s: the game-end event ran %d times, not once" % (name, out.count("game end\n")))
        left = os.listdir(os.path.join(folder, "tmp"))
        if left:
            failures.append("%s: left in the temporary folder: %s" % (name, left))
    if failures:
        failures.append("--- %s standard error\n%s" % (name, err[-3000:]))
    return failures


def main():
    runner, packer, game_folder, work = (os.path.abspath(arg) for arg in sys.argv[1:5])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    game = os.path.join(work, "game.win")
    subprocess.run([packer, game_folder, game], check=True)
    cases = [
        ("sigint", [signal.SIGINT], []),
        ("sigterm", [signal.SIGTERM], []),
        ("sigint_tree", [signal.SIGINT], ["-oldexec"]),
        ("two_sigints", [signal.SIGINT, signal.SIGINT], []),
    ]
    failures = []
    for name, signals, engine_args in cases:
        failures += run_case(runner, game, work, name, signals, engine_args)
    if failures:
        print("no yield:\n" + "\n".join(failures))
        return 1
    print("no yield: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
