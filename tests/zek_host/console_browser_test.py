#!/usr/bin/python3
"""The zek-host console in a real browser: headless Chromium driven by Selenium.

Starts zek-host on a fresh install directory with a seeded local file, opens the console URL it
prints and goes through a player's story on the page alone: the seeded categories are listed (a
category named like markup shows as text), an edit reaches the file and the event view, a login
with the service up loads the account files and makes the settings ready, the upload timer's
ticks show the debounce and the upload, a second account with the service down shows the reset,
and a restart with a new token asks for a new code. Requests without the cookie or without the
console's header are refused. A screenshot of each view goes to the output folder.

Exit status 77 (skipped) when Chromium, chromedriver or Selenium are missing.
"""

import argparse
import http.client
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

SKIP = 77
XSS_CATEGORY = '<img src=x onerror=alert(1)>'
LOCAL_FILE = (
    'graphics:\r\n'
    '    data:\r\n'
    '        quality: high\r\n'
    '        vsync: true\r\n'
    '    schemaVersion: 1\r\n'
    'hud:\r\n'
    '    data:\r\n'
    '        scale: 1.25\r\n'
    '    schemaVersion: 2\r\n'
    "'" + XSS_CATEGORY + "':\r\n"
    '    data:\r\n'
    '        x: 1\r\n'
    '    schemaVersion: 1\r\n')
CLOUD_COPY = 'audio:\r\n    data:\r\n        volume: 5\r\n    schemaVersion: 1\r\n'
TIMEOUT = 20
# Two upload periods and then some: the first tick after a write clears the flag, the second
# uploads.
UPLOAD_TIMEOUT = 40


def skip(reason):
    print(f'console browser test: skipped: {reason} '
          '(apt-get install chromium chromium-driver python3-selenium)')
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException, WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    skip('Selenium is not installed for /usr/bin/python3')


def wait_for(what, probe, timeout=TIMEOUT):
    """Polls `probe` until it returns a true value; fails the test with `what` on time-out."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = probe()
            if value:
                return value
        except WebDriverException as error:  # the element was re-rendered under us
            last_error = error
        time.sleep(0.1)
    raise AssertionError(f'timed out waiting for {what}' + (f' ({last_error})' if last_error else ''))


class Host:
    """zek-host as a child process; the console URL it printed."""

    def __init__(self, binary, plugin, install, port=0):
        self.install = install
        self.output = open(install.parent / 'zek-host.out', 'a+')
        self.process = subprocess.Popen(
            [binary, '--install-dir', str(install), '--plugin', plugin, '--port', str(port)],
            stdout=subprocess.PIPE, stderr=self.output, text=True)
        self.console_url = None
        for line in self.process.stdout:
            self.output.write(line)
            if line.strip().startswith('console:'):
                self.console_url = line.split(None, 1)[1].strip()
                break
        assert self.console_url, 'zek-host printed no console URL'
        self.port = urllib.parse.urlsplit(self.console_url).port
        fields = (install / 'lockfile').read_text().strip().split(':')
        self.token = fields[3]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        assert self.process.wait(timeout=30) == 0, 'zek-host did not stop cleanly'
        self.process.stdout.close()

    def request(self, method, path, body=None, headers=None, host_header=None):
        """One raw request (no login added); the status and body."""
        connection = http.client.HTTPConnection('127.0.0.1', self.port, timeout=10)
        all_headers = {'Host': host_header or f'127.0.0.1:{self.port}'}
        if body is not None:
            all_headers['Content-Type'] = 'application/json'
        all_headers.update(headers or {})
        connection.request(method, path, body=body, headers=all_headers)
        response = connection.getresponse()
        text = response.read().decode()
        connection.close()
        return response.status, text


class Console:
    """The page in Chromium, and what the test does on it."""

    def __init__(self, out):
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which('chromium')
        self.profile = tempfile.mkdtemp(prefix='zek-console-chromium-')
        for flag in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
                     '--no-first-run', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync', '--window-size=1400,1000',
                     f'--user-data-dir={self.profile}'):
            options.add_argument(flag)
        self.driver = webdriver.Chrome(service=Service(shutil.which('chromedriver')),
                                       options=options)
        self.out = out

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def find(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def finds(self, selector):
        return self.driver.find_elements(By.CSS_SELECTOR, selector)

    def text(self, selector):
        found = self.finds(selector)
        return found[0].text if found else ''

    def view(self, name):
        self.find(f'#tab-{name}').click()
        wait_for(f'the {name} view', lambda: self.find(f'#view-{name}').is_displayed())

    def screenshot(self, name):
        self.driver.save_screenshot(str(self.out / f'{name}.png'))

    def fill(self, selector, text):
        element = self.find(selector)
        element.clear()
        element.send_keys(text)

    def category(self, file_key, name):
        for item in self.finds(f'article[data-key="{file_key}"] li.category'):
            if item.get_attribute('data-category') == name:
                return item
        return None

    def edit(self, file_key, name, record, button):
        self.category(file_key, name).find_element(By.CSS_SELECTOR, 'button.edit').click()
        editor = wait_for('the editor', lambda: self.category(file_key, name).find_element(
            By.CSS_SELECTOR, 'textarea.editor'))
        editor.clear()
        editor.send_keys(json.dumps(record))
        self.category(file_key, name).find_element(By.CSS_SELECTOR, button).click()
        return wait_for(f'the answer to the edit of {name}', lambda: self.category(
            file_key, name).find_element(By.CSS_SELECTOR, '.result').text)

    def fetch(self, method, path, body, headers):
        """A request made by the page's own origin; its status."""
        return self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'fetch(arguments[1], {method: arguments[0], body: arguments[2], headers: arguments[3]})'
            '.then((r) => done(r.status), (e) => done(String(e)));', method, path, body, headers)


def sign_in(console, host):
    console.driver.get(host.console_url)
    wait_for('the page to go live', lambda: console.text('#connection') == 'live')
    assert console.driver.current_url == f'http://127.0.0.1:{host.port}/console', \
        console.driver.current_url


def story(args, out, install):
    config = install / 'Config'
    config.mkdir(parents=True)
    (config / 'QEVLocalPreferences.yaml').write_bytes(LOCAL_FILE.encode())
    (config / 'EsportsPreferences.yaml').write_bytes(b'league: [unclosed\r\n')
    host = Host(args.zek_host, args.plugin, install)
    console = Console(out)
    try:
        sign_in(console, host)
        cookie = console.driver.get_cookie(f'zek_console_{host.port}')
        assert cookie and cookie['httpOnly'] and cookie['sameSite'] == 'Strict', cookie
        status, _ = host.request('GET', urllib.parse.urlsplit(host.console_url).path + '?' +
                                 urllib.parse.urlsplit(host.console_url).query)
        assert status == 403, f'a used code signed in again: {status}'

        # Files: the seeded categories, a name that looks like markup shown as text, and the
        # broken file with where its bytes will be kept.
        wait_for('the seeded categories', lambda: all(
            console.category('local', name) for name in ('graphics', 'hud', XSS_CATEGORY)))
        shown = console.category('local', XSS_CATEGORY).find_element(
            By.CSS_SELECTOR, '.category-name').text
        assert shown == XSS_CATEGORY, shown
        assert not console.finds('img'), 'a category name became markup'
        try:
            console.driver.switch_to.alert
            raise AssertionError('a category name ran a script')
        except NoAlertPresentException:
            pass
        broken = console.find('article[data-key="EsportsPreferences"]')
        assert broken.get_attribute('data-state') == 'broken'
        assert 'EsportsPreferences.yaml.corrupt' in broken.text, broken.text
        console.screenshot('files')

        # An edit from the page reaches the file and the event view.
        result = console.edit('local', 'graphics',
                              {'schemaVersion': 1, 'data': {'quality': 'ultra'}}, 'button.save-patch')
        assert result == 'Saved with PATCH (204)', result
        wait_for('the edit on disk', lambda: 'ultra' in (config / 'QEVLocalPreferences.yaml').read_text())
        console.view('events')
        wait_for('the edit in the event view', lambda: any(
            'ultra' in item.get_attribute('textContent')
            for item in console.finds('li.event[data-uri="/zek-settings/v2/local/graphics"]')))
        console.fill('#event-prefix', '/zek-settings/v1/')
        assert all(item.get_attribute('data-uri').startswith('/zek-settings/v1/')
                   for item in console.finds('li.event')), 'the prefix filter let others through'
        assert console.finds('li.event'), 'the prefix filter hid everything'
        console.fill('#event-prefix', '')
        console.screenshot('events')

        # Account: a cloud copy seeded, a login and the service up load the account files and
        # make the settings ready.
        console.view('account')
        console.fill('#seed-account', '42')
        console.fill('#seed-text', CLOUD_COPY)
        console.find('#seed').click()
        wait_for('the seed', lambda: 'Seeded QEVPreferences' in console.text('#seed-result'))
        console.fill('#login-account', '42')
        console.find('#login').click()
        wait_for('the login', lambda: console.text('#session-account') == '42')
        console.find('#service-up').click()
        wait_for('the settings ready', lambda: console.text('#settings-ready') == 'true')
        wait_for('the account file equal to its cloud copy', lambda: console.text(
            'tr[data-type="QEVPreferences"] .cloud-equal') == 'true')
        console.screenshot('account')
        console.view('files')
        wait_for('the downloaded account file', lambda: console.category('QEVPreferences', 'audio'))

        # The upload timer: a write holds one tick back, the next tick uploads.
        result = console.edit('QEVPreferences', 'audio',
                              {'schemaVersion': 1, 'data': {'volume': 9}}, 'button.save-patch')
        assert result == 'Saved with PATCH (204)', result
        console.view('ticks')
        wait_for('the timer running', lambda: console.text('#timer-running') == 'running')
        wait_for('a tick that uploaded', lambda: any(
            'QEVPreferences' in item.text
            for item in console.finds('li.tick[data-outcome="uploaded"]')), UPLOAD_TIMEOUT)
        assert console.finds('li.tick[data-outcome="cleared"]'), 'no tick held back after the write'
        console.screenshot('upload-timer')

        # A second player with the service down: 42's file is emptied and the reset shown.
        console.view('account')
        console.fill('#login-account', '43')
        console.find('#login').click()
        wait_for('the second login', lambda: console.text('#session-account') == '43')
        console.find('#service-down').click()
        wait_for('the reset', lambda: console.text('tr[data-type="QEVPreferences"] .reset') == 'true')
        console.screenshot('account-reset')
        console.view('files')
        wait_for('the copy kept for account 42', lambda: 'QEVAccountPreferences.yaml.reset-42' in
                 console.find('article[data-key="QEVPreferences"]').text)

        # Refusals: without the console's header, from the page itself and from outside; without
        # the cookie; and for another Host.
        patch = json.dumps({'schemaVersion': 1, 'data': {'quality': 'low'}})
        path = '/zek-settings/v2/local/graphics'
        assert console.fetch('PATCH', path, patch, {'Content-Type': 'application/json'}) == 403
        session = f'{cookie["name"]}={cookie["value"]}'
        cases = [
            ({'Cookie': session}, None, 403),
            ({'X-Zek-Console': '1'}, None, 401),
            ({'Cookie': session, 'X-Zek-Console': '1'}, 'evil.example', 403),
            ({'Cookie': session, 'X-Zek-Console': '1'}, None, 204),
        ]
        for headers, host_header, expected in cases:
            status, body = host.request('PATCH', path, patch, headers, host_header)
            assert status == expected, f'{headers} {host_header}: {status} {body}'
        assert 'low' in (config / 'QEVLocalPreferences.yaml').read_text()

        # A restart on the same port makes a new token: the page notices and asks for the new
        # code, then works again from the URL the new zek-host printed.
        host.stop()
        wait_for('the page to notice', lambda: console.text('#connection') != 'live')
        host = Host(args.zek_host, args.plugin, install, host.port)
        wait_for('the request for a new code', lambda: console.find('#signin').is_displayed(), 30)
        console.screenshot('signed-out')
        sign_in(console, host)
        console.view('files')
        wait_for('the files again', lambda: console.category('local', 'graphics'))
    except Exception:
        console.screenshot('failure')
        raise
    finally:
        console.quit()
        if host.process.poll() is None:
            host.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--zek-host', required=True)
    parser.add_argument('--plugin', required=True)
    parser.add_argument('--out', required=True, help='folder for the screenshots')
    args = parser.parse_args()
    for program in ('chromium', 'chromedriver'):
        if shutil.which(program) is None:
            skip(f'{program} is not installed')
    out = Path(args.out)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    work = Path(tempfile.mkdtemp(prefix='zek-console-'))
    try:
        story(args, out, work / 'data')
    except Exception:
        log = work / 'zek-host.out'
        if log.exists():
            sys.stderr.write(log.read_text())
        raise
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f'console browser test: passed; screenshots in {out}')


if __name__ == '__main__':
    main()
