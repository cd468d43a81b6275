// Starting headless Chromium for the page tests and the page benchmark:
// a fresh profile in a scratch folder, no network, and every request that
// is not for a local file refused and remembered.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");

// ctest's SKIP_RETURN_CODE for these tests: the browser cannot run here.
const SKIP = 77;

function loadPuppeteer() {
  try {
    return require("puppeteer-core");
  } catch (error) {
    return null;
  }
}

function chromiumPath() {
  const candidates = [process.env.KVX_CHROMIUM, "/usr/bin/chromium", "/usr/bin/chromium-browser"];
  return candidates.find((p) => p && fs.existsSync(p)) || null;
}

// Resolves to { browser, scratch, close } or to { skip: reason }.
async function startBrowser() {
  const puppeteer = loadPuppeteer();
  if (!puppeteer) return { skip: "puppeteer-core is not installed (npm ci in tests/browser)" };
  const executablePath = chromiumPath();
  if (!executablePath) return { skip: "no chromium found" };
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kvx-browser-"));
  const args = [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // Chromium refuses to start its sandbox as root; elsewhere keep it.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath,
      headless: true,
      userDataDir: path.join(scratch, "profile"),
      args,
      timeout: 30000,
    });
  } catch (error) {
    fs.rmSync(scratch, { recursive: true, force: true });
    return { skip: "chromium did not start: " + error.message.split("\n")[0] };
  }
  const close = async () => {
    await browser.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  };
  return { browser, scratch, close };
}

// A page with the network off: requests other than file:// fail and are
// listed in requests; script errors are listed in errors.
async function offlinePage(browser, width, height) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  await page.setOfflineMode(true);
  await page.setRequestInterception(true);
  const requests = [];
  const errors = [];
  page.on("request", (request) => {
    if (request.url().startsWith("file://")) {
      request.continue();
    } else {
      requests.push(request.url());
      request.abort();
    }
  });
  page.on("pageerror", (error) => errors.push(error.message));
  return { page, requests, errors };
}

// Runs each [name, run] case, then checks every tab it opened (listed in
// opened, emptied before each case) asked for nothing but files and had no
// script error; prints a line a case and returns how many failed.
async function runCases(cases, opened) {
  const assert = require("assert/strict");
  let failed = 0;
  for (const [name, run] of cases) {
    try {
      opened.length = 0;
      await run();
      for (const tab of opened) {
        assert.deepEqual(tab.requests, [], "requests other than the page's own file");
        assert.deepEqual(tab.errors, [], "script errors");
      }
      console.log("ok     " + name);
    } catch (error) {
      ++failed;
      console.log("FAILED " + name + "\n  " + (error.stack || error).toString().split("\n").slice(0, 6).join("\n  "));
    }
  }
  return failed;
}

module.exports = { SKIP, startBrowser, offlinePage, runCases };
