#!/usr/bin/env python3
"""The web terminal in a real browser: headless Chromium opens the page of a
running test server, makes an account, reaches the menu, enters the demo game
and reads the terminal's text from the page; then the server stops and the page
must say the connection closed. Saves a screenshot in the output folder.

Usage: browser_test.py URL OUTDIR STOP-COMMAND...
"""
import os
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

CHROMIUM = os.environ.get("KELV_CHROMIUM", "/usr/bin/chromium")
DRIVER = os.environ.get("KELV_CHROMEDRIVER", "/usr/bin/chromedriver")


class Failure(Exception):
    pass


def screen(driver):
    """The terminal's text, one string per line of its buffer."""
    return driver.execute_script(
        "var t = window.kelvTerm; if (!t) return null;"
        "var b = t.buffer.active, out = [];"
        "for (var i = 0; i < b.length; i++) out.push(b.getLine(i).translateToString(true));"
        "return out.join('\\n');") or ""


def wait_for(driver, text, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if text in screen(driver):
            return
        time.sleep(0.1)
    raise Failure("no %r on the screen within %d s; it shows:\n%s" % (text, timeout, screen(driver)))


def type_line(driver, text):
    box = driver.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea")
    box.send_keys(text)
    box.send_keys(Keys.ENTER)


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    url, outdir, stop = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(outdir, exist_ok=True)
    profile = tempfile.mkdtemp(prefix="kelv-chromium-")
    opts = webdriver.ChromeOptions()
    opts.binary_location = CHROMIUM
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1100,760",
                 "--user-data-dir=" + profile):
        opts.add_argument(flag)
    driver = webdriver.Chrome(service=Service(DRIVER), options=opts)
    try:
        driver.set_page_load_timeout(20)
        driver.get(url)
        wait_for(driver, "Your name (or NEW for a new account):")
        text = screen(driver)
        # The page's terminal answered the cursor report: no ANSI question.
        if "Does your terminal show ANSI colour?" in text:
            raise Failure("the server had to ask about ANSI:\n" + text)
        # Code page 437 bytes of the welcome screen, as Unicode characters.
        if "\u2554\u2550\u2550\u2557 CP437 \u2591\u2592\u2593\u2588" not in text:
            raise Failure("the code page 437 line is not shown right:\n" + text)
        cols = driver.execute_script("return window.kelvTerm.cols")
        if cols < 80:
            raise Failure("the terminal has %d columns" % cols)
        type_line(driver, "NEW")
        wait_for(driver, "New account name:")
        type_line(driver, "Browser Bob")
        wait_for(driver, "Choose a password")
        type_line(driver, "secret1")
        wait_for(driver, "Type it again:")
        type_line(driver, "secret1")
        wait_for(driver, "Your choice:")
        if "Kelvmoor" not in screen(driver):
            raise Failure("the menu does not list the game:\n" + screen(driver))
        # Arrow, editing and function keys as the page sends them start no
        # game (ESC [ A once ended as the key "A").
        box = driver.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea")
        for key in (Keys.UP, Keys.DOWN, Keys.RIGHT, Keys.LEFT, Keys.HOME, Keys.END,
                    Keys.PAGE_UP, Keys.PAGE_DOWN, Keys.INSERT, Keys.DELETE, Keys.F1, Keys.F5):
            box.send_keys(key)
            time.sleep(0.05)
        time.sleep(1.0)
        if "K E L V M O O R" in screen(driver) or "Your choice:" not in screen(driver):
            raise Failure("an arrow or function key left the menu:\n" + screen(driver))
        driver.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea").send_keys("a")
        wait_for(driver, "K E L V M O O R", 20)
        wait_for(driver, "The gate warden squints at you.")
        shot = os.path.join(outdir, "web-terminal.png")
        driver.save_screenshot(shot)
        print("screenshot:", shot)
        print("----- the terminal shows -----")
        print(screen(driver).rstrip())
        print("------------------------------")

        # The server stops: the page must say so and offer to reconnect.
        subprocess.run(stop, check=False, timeout=60)
        deadline = time.time() + 20
        status = ""
        while time.time() < deadline:
            status = driver.find_element(By.ID, "status").text
            if status == "Connection closed - reconnect":
                break
            time.sleep(0.2)
        if status != "Connection closed - reconnect":
            raise Failure("after the stop the page says %r" % status)
        if not driver.find_element(By.ID, "reconnect").is_displayed():
            raise Failure("no reconnect button after the stop")
        driver.save_screenshot(os.path.join(outdir, "web-terminal-closed.png"))
        print("PASS: web terminal in headless Chromium")
        return 0
    except Failure as e:
        driver.save_screenshot(os.path.join(outdir, "web-terminal-failed.png"))
        print("FAIL:", e)
        return 1
    finally:
        driver.quit()


if __name__ == "__main__":
    sys.exit(main())
