#!/usr/bin/env python3
"""The phone page in a real headless Chromium (Debian's, through chromedriver): a phone of
390 x 844 types "dlq" key by key and sees cards with the match marked, no sideways scrolling, and
a tap that copies "型号 价格"; /?q= opens with the box filled; a wide screen gets the table.

usage: lookup_page_test.py QUORVEL_CLI QUORVEL_PRICEDB
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

CODE = "318275"


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", "--user-data-dir=" + profile, "--window-size=390,844"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(30)
    return driver


def phone_screen(driver, width, height, mobile):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 3 if mobile else 1,
                            "mobile": mobile})


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def main():
    cli, pricedb = sys.argv[1:3]
    work = tempfile.mkdtemp(prefix="quorvel-page-")
    server = None
    driver = None
    try:
        db = os.path.join(work, "price.mdb")
        subprocess.run([pricedb, "demo", db, "--products", "2000"], check=True, stdout=subprocess.DEVNULL)
        server = subprocess.Popen([cli, "--db", db, "serve", "--port", "0", "--pin", CODE],
                                  stdout=subprocess.PIPE, text=True)
        url = server.stdout.readline().strip()
        check(url.startswith("http://127.0.0.1:") and url.endswith("/"), "first line is the address: " + url)

        profile = os.path.join(work, "profile")
        os.mkdir(profile)
        driver = browser(profile)
        phone_screen(driver, 390, 844, True)
        wait = WebDriverWait(driver, 20)

        # Without the code: the code's form, not the page.
        driver.get(url)
        check(driver.find_elements(By.NAME, "pin") and not driver.find_elements(By.ID, "cards"), "form without code")

        driver.get(url + "?pin=" + CODE)
        wait.until(lambda d: "价格日期：2026-01-01" in d.find_element(By.ID, "date").text)
        check("pin=" not in driver.current_url, "the code leaves the address bar: " + driver.current_url)
        box = driver.find_element(By.ID, "q")
        before = driver.execute_script("return performance.getEntriesByType('resource')"
                                       ".filter(e => e.name.includes('/api/find')).length")
        for key in "dlq":
            box.send_keys(key)
            time.sleep(0.04)
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#cards .card") and
                   "共" in d.find_element(By.ID, "status").text and
                   d.execute_script("return location.search") == "?q=dlq")
        # The browser files a request's timing entry in a task of its own, which may come after the
        # page has shown the answer: wait for it rather than count too early.
        def find_requests(d):
            return d.execute_script("return performance.getEntriesByType('resource')"
                                    ".filter(e => e.name.includes('/api/find')).length") - before
        wait.until(lambda d: find_requests(d) >= 1)
        time.sleep(0.3)  # a late entry of an earlier key would be counted too
        asked = find_requests(driver)
        # Each key waits for the next one a moment before it asks; how many asked depends on how
        # fast the driver types, but never more than one per key.
        check(1 <= asked <= 3, "three keys ask the server at most three times, not %d" % asked)

        cards = driver.find_elements(By.CSS_SELECTOR, "#cards .card")
        check(len(cards) >= 5, "cards for dlq: %d" % len(cards))
        check(cards[0].is_displayed() and not driver.find_element(By.ID, "table").is_displayed(),
              "cards, not the table, on a phone")
        marks = [m.text for m in cards[0].find_elements(By.TAG_NAME, "mark")]
        check(marks == ["断路器"], "the match is marked: %r" % marks)
        check(driver.execute_script(
            "return document.documentElement.scrollWidth <= document.documentElement.clientWidth"),
            "no sideways scrolling at 390 px")
        box_width = driver.execute_script("return document.getElementById('q').getBoundingClientRect().right")
        check(box_width <= 390, "the box fits the screen: %r" % box_width)

        # A tap copies the card's model and price.
        model = cards[0].find_element(By.CLASS_NAME, "model").text
        price = cards[0].find_element(By.CLASS_NAME, "price").text.lstrip("¥")
        driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": url.rstrip("/"), "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        cards[0].click()
        toast = driver.find_element(By.ID, "toast")
        wait.until(lambda d: toast.is_displayed())
        check(toast.text == "已复制：%s %s" % (model, price), "copied: " + toast.text)
        clip = driver.execute_async_script(
            "const done = arguments[0]; navigator.clipboard.readText().then(done, e => done('error: ' + e));")
        check(clip == "%s %s" % (model, price), "clipboard holds %r" % clip)

        # /?q= opens with the box filled; a wide screen shows the table instead.
        phone_screen(driver, 1280, 800, False)
        driver.get(url + "?q=%E7%90%83%E9%98%80")  # 球阀
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#table tbody tr"))
        check(driver.find_element(By.ID, "q").get_attribute("value") == "球阀", "box filled from ?q=")
        check(driver.find_element(By.ID, "table").is_displayed() and
              not driver.find_element(By.ID, "cards").is_displayed(), "the table on a wide screen")
        row = driver.find_element(By.CSS_SELECTOR, "#table tbody tr")
        check("球阀" in [m.text for m in row.find_elements(By.TAG_NAME, "mark")], "the table marks the match")
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE" and "401" not in e["message"]]
        check(not errors, "no script errors: %r" % errors)
        print("page test passed")
        return 0
    finally:
        if driver:
            driver.quit()
        if server:
            server.terminate()
            server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
