// kvx.html (make web) in headless Chromium with the network off: models
// given through the file input and by a drop, their facts against kvx info,
// "Sequence" then "Save" against kvxseq's OUTPUT.KVX byte for byte, the
// core of a model that has no sequence, a damaged file, a model over the
// element limit, Cancel and the time limit on a long search, the keys and
// the order list against the slider, the layout at 390 pixels, and kvx
// view's page of a model with the module inside.
//
// node web_page_test.js --page KVX.html --kvx KVX --kvxseq KVXSEQ
//                       --helper VIEW_TEST_HELPER --samples DIR --corpus DIR
// Exit status 0: all passed; 1: some failed; 77: cannot run here.
"use strict";
const assert = require("assert/strict");
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { SKIP, startBrowser, offlinePage, runCases } = require("./browser.js");

function options() {
  const args = process.argv.slice(2);
  const value = (name) => {
    const at = args.indexOf(name);
    return at >= 0 ? args[at + 1] : undefined;
  };
  const o = {};
  for (const name of ["page", "kvx", "kvxseq", "helper", "samples", "corpus"]) {
    o[name] = value("--" + name);
    if (!o[name]) {
      console.error("usage: web_page_test.js --page HTML --kvx KVX --kvxseq KVXSEQ --helper HELPER --samples DIR --corpus DIR");
      process.exit(2);
    }
  }
  return o;
}
const opts = options();
for (const name of Object.keys(opts)) opts[name] = path.resolve(opts[name]);
const samples = fs.readdirSync(opts.samples).filter((f) => f.endsWith(".KVX")).sort().map((f) => path.join(opts.samples, f));

function kvxJson(args) {
  const run = spawnSync(opts.kvx, [...args, "--json"], { encoding: "utf8" });
  return JSON.parse(run.stdout).models[0];
}

// kvxseq's OUTPUT.KVX for a model, or null when it writes none.
function kvxseqOutput(scratch, model) {
  const folder = fs.mkdtempSync(path.join(scratch, "kvxseq-"));
  fs.copyFileSync(model, path.join(folder, "M.KVX"));
  execFileSync(opts.kvxseq, { cwd: folder, input: "M.KVX\n" });
  const output = path.join(folder, "OUTPUT.KVX");
  return fs.existsSync(output) ? fs.readFileSync(output) : null;
}

// The tabs opened, to check afterwards that none asked for the network or
// had a script error.
const opened = [];

// The page, with its downloads into a folder of their own. Without the
// file system access API (removed before the page starts) "Save" downloads.
async function open(browser, scratch, { file = opts.page, width = 1000, height = 700, picker = false, touch = false, module = true } = {}) {
  const tab = await offlinePage(browser, width, height);
  if (touch) await tab.page.setViewport({ width, height, hasTouch: true });
  opened.push(tab);
  const downloads = fs.mkdtempSync(path.join(scratch, "downloads-"));
  const session = await tab.page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
  const done = [];
  session.on("Browser.downloadProgress", (ev) => {
    if (ev.state === "completed") done.push(ev.guid);
  });
  session.on("Browser.downloadWillBegin", (ev) => (tab.suggested = tab.suggested || []).push(ev.suggestedFilename));
  if (!picker) await tab.page.evaluateOnNewDocument(() => delete window.showSaveFilePicker);
  await tab.page.goto("file://" + path.resolve(file));
  assert.equal(await tab.page.evaluate(() => kvxPage.ready()), module, "the module starts");
  tab.downloads = downloads;
  tab.downloaded = done;
  return tab;
}

async function give(page, files) {
  const before = await page.evaluate(() => kvxPage.models().length);
  const input = await page.$("#open");
  await input.uploadFile(...files);
  await page.waitForFunction((n) => kvxPage.models().length === n, {}, before + files.length);
  return before;
}

async function chooseModel(page, index) {
  await page.click("#models li[data-index='" + index + "']");
  await page.waitForFunction((i) => kvxPage.chosen() === i, {}, index);
}

// Sequence the chosen model and wait for its state.
async function sequenceChosen(page, timeout = 60000) {
  await page.click("#sequence");
  await page.waitForFunction(() => !kvxPage.searching(), { timeout });
  return page.evaluate(() => kvxPage.models()[kvxPage.chosen()]);
}

async function savedFile(tab, name, count) {
  const deadline = Date.now() + 10000;
  while (tab.downloaded.length < count && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
  assert.equal(tab.downloaded.length, count, "downloads completed");
  return fs.readFileSync(path.join(tab.downloads, name));
}

// What the page shows of the chosen model, as text.
async function shown(page) {
  return page.evaluate(() => ({
    summary: Array.from(document.querySelectorAll("#summary dd")).map((d) => d.textContent),
    rows: Array.from(document.querySelectorAll("#elements tbody tr")).map((r) =>
      Array.from(r.cells).map((c) => c.textContent)
    ),
    message: document.getElementById("message").hidden ? "" : document.getElementById("message").textContent,
    notice: document.getElementById("notice").hidden ? "" : document.getElementById("notice").textContent,
  }));
}

async function factsMatchKvxInfo(browser, scratch) {
  const tab = await open(browser, scratch);
  const first = await give(tab.page, samples);
  const states = await tab.page.evaluate(() => kvxPage.models().map((m) => m.state));
  assert.deepEqual(states, samples.map(() => "loaded"));
  for (let i = 0; i < samples.length; ++i) {
    await chooseModel(tab.page, first + i);
    const info = kvxJson(["info", samples[i]]);
    const page = await shown(tab.page);
    assert.deepEqual(page.summary, [info.texture, info.insertCount, info.nodeCount, info.elementCount, info.rootElement].map(String), samples[i]);
    assert.equal(page.rows.length, info.elements.length);
    info.elements.forEach((e, k) => {
      const warning = e.coplanar ? "" : "not coplanar: vertex " + e.offPlaneVertex + " is " + +e.offPlaneDistance.toPrecision(6) + " from the plane";
      assert.deepEqual(page.rows[k], [String(e.index), e.form, String(e.vertices), "(" + e.normal.join(", ") + "), " + e.distance, warning], samples[i] + " element " + k);
    });
    assert.equal(await tab.page.$eval("#title", (t) => t.textContent), path.basename(samples[i]));
    assert.equal(await tab.page.title(), path.basename(samples[i]) + " \u2013 " + APP_TITLE);
  }
  // The warped sample has a corner off its plane, and the table says so.
  const warped = samples.findIndex((s) => kvxJson(["info", s]).elements.some((e) => !e.coplanar));
  assert.ok(warped >= 0, "a sample with a corner off its plane");
  await tab.page.close();
}

async function sequenceAndSaveEverySample(browser, scratch) {
  const tab = await open(browser, scratch);
  const first = await give(tab.page, samples);
  let saved = 0;
  let savedName = null;
  for (let i = 0; i < samples.length; ++i) {
    await chooseModel(tab.page, first + i);
    const model = await sequenceChosen(tab.page);
    const expected = kvxseqOutput(scratch, samples[i]);
    if (expected === null) {
      assert.equal(model.state, "no sequence", samples[i]);
      assert.equal(await tab.page.$eval("#save", (b) => b.disabled), true);
      continue;
    }
    assert.equal(model.state, "sequenced", samples[i]);
    await tab.page.click("#save");
    ++saved;
    savedName = path.basename(samples[i]);
    const bytes = await savedFile(tab, path.basename(samples[i]), saved);
    assert.ok(bytes.equals(expected), samples[i] + ": the saved file is kvxseq's OUTPUT.KVX");
    // Save says what it saved: the name and the bytes, a download as a download.
    assert.equal(await tab.page.$eval("#progress", (p) => p.textContent),
                 "Handed to the browser's downloads: " + savedName + ", " + expected.length.toLocaleString("en") + " bytes");
    // The computed order is what the library walks from the page's eye.
    const eye = await tab.page.evaluate(() => kvxView.eye());
    const walked = JSON.parse(execFileSync(opts.helper, ["order", samples[i], "--sequence", ...eye.map(String)], { encoding: "utf8" }).trim());
    assert.deepEqual(await tab.page.evaluate(() => kvxView.order()), walked.order, samples[i]);
  }
  assert.ok(saved >= 4, "the samples that have a sequence were saved");
  // "Save all" downloads every sequenced model once more.
  fs.readdirSync(tab.downloads).forEach((f) => fs.rmSync(path.join(tab.downloads, f)));
  await tab.page.click("#save-all");
  await savedFile(tab, savedName, 2 * saved);
  await tab.page.waitForFunction((n) => document.getElementById("progress").textContent.split("; ").length === n, {}, saved);
  assert.match(await tab.page.$eval("#progress", (p) => p.textContent), /^Handed to the browser's downloads: \S+\.KVX, [\d,]+ bytes(; \S+\.KVX, [\d,]+ bytes)*$/);
  assert.equal(fs.readdirSync(tab.downloads).filter((f) => f.endsWith(".KVX")).length, saved);
  await tab.page.close();
}

// Within rounding: the page's sines and the module's need not agree in the
// last bit.
function assertNear(actual, expected, what) {
  for (const key of Object.keys(expected)) {
    for (let a = 0; a < 3; ++a) {
      const scale = Math.max(1, Math.abs(expected[key][a]));
      assert.ok(Math.abs(actual[key][a] - expected[key][a]) <= 1e-12 * scale,
                what + ": " + key + " " + actual[key] + " against " + expected[key]);
    }
  }
}

// The page draws the module's walk (the library's); its own copy, for a
// page without the module, must give the same order and the same problem
// from every eye, on the samples and on the corpus' generated models.
async function moduleWalkAndOwnAgree(browser, scratch) {
  const corpus = fs.readdirSync(opts.corpus).sort().map((f) => path.join(opts.corpus, f));
  const models = [];
  for (const input of [...samples, ...corpus]) {
    const output = path.join(scratch, "walk-" + models.length + ".KVX");
    if (spawnSync(opts.kvx, ["sequence", "-q", input, "-o", output]).status === 0) models.push(output);
    if (models.length === 40) break;
  }
  assert.ok(models.length > samples.length, "some of the corpus' models can be sequenced");
  const tab = await open(browser, scratch);
  const first = await give(tab.page, models);
  for (let i = 0; i < models.length; ++i) {
    await chooseModel(tab.page, first + i);
    for (const [yaw, pitch] of [[35, 25], [200, -30], [90, 0], [300, 80], [0, -90]]) {
      const [walks, cameras] = await tab.page.evaluate((v) => {
        kvxView.setView(v);
        return [kvxView.walks(), kvxView.cameras()];
      }, { yaw, pitch });
      // The box the page model holds is the one the page's own copy makes
      // (its radius within rounding: the page takes Math.hypot, render a
      // square root), and so are the cameras made on it.
      assert.deepEqual(cameras.box.centre, cameras.ownBox.centre, models[i] + ": the box's centre");
      assert.ok(Math.abs(cameras.box.radius - cameras.ownBox.radius) <= 1e-12 * cameras.ownBox.radius,
                models[i] + ": the radius " + cameras.box.radius + " against " + cameras.ownBox.radius);
      assert.notEqual(cameras.module, null, "the module makes the camera");
      const own = { ...cameras.own };
      delete own.eyePoint;
      assertNear(cameras.module, own, models[i] + " from yaw " + yaw + ", pitch " + pitch);
      assert.notEqual(walks.module, null, "the module walks");
      assert.deepEqual(walks.module, walks.own, models[i] + " from yaw " + yaw + ", pitch " + pitch);
      assert.deepEqual(await tab.page.evaluate(() => kvxView.order()), walks.module.order, "drawn as walked");
    }
  }
  await tab.page.close();
}

async function crossShowsItsCore(browser, scratch) {
  const cross = path.join(opts.samples, "CROSS.KVX");
  const description = kvxJson(["sequence", cross, "-o", path.join(scratch, "unused.KVX")]).core.description;
  const tab = await open(browser, scratch);
  const at = await give(tab.page, [cross]);
  await chooseModel(tab.page, at);
  const model = await sequenceChosen(tab.page);
  assert.equal(model.state, "no sequence");
  assert.equal(model.message, "CROSS.KVX: cannot be sequenced: " + description);
  const page = await shown(tab.page);
  assert.ok(page.notice.endsWith("cannot be sequenced: " + description + "; drawn in index order"), page.notice);
  for (const i of [0, 1]) {
    const colour = await tab.page.evaluate((k) => kvxView.colour(k), i);
    const [r, g, b] = colour.match(/\d+/g).map(Number);
    assert.ok(r > 90 && r > 3 * g && r > 3 * b, "element " + i + " is red: " + colour);
  }
  await tab.page.close();
}

async function damagedAndTooMany(browser, scratch) {
  const damaged = path.join(scratch, "BROKEN.KVX");
  fs.writeFileSync(damaged, fs.readFileSync(path.join(opts.samples, "HOUSE.KVX")).subarray(0, 30));
  const tooMany = path.join(opts.corpus, "too-many-elements.kvx");
  const tab = await open(browser, scratch);
  const at = await give(tab.page, [damaged, tooMany]);
  await chooseModel(tab.page, at);
  const loaderLine = kvxJson(["info", damaged]).error;
  const model = (await tab.page.evaluate(() => kvxPage.models()))[at];
  assert.equal(model.state, "damaged");
  assert.equal((await shown(tab.page)).message, "BROKEN.KVX: " + loaderLine);
  assert.equal(await tab.page.$eval("#sequence", (b) => b.disabled), true);
  await chooseModel(tab.page, at + 1);
  const refused = kvxJson(["sequence", tooMany, "-o", path.join(scratch, "unused.KVX")]).error;
  const after = await sequenceChosen(tab.page);
  assert.equal(after.state, "too many elements");
  assert.equal(after.message, "too-many-elements.kvx: " + refused);
  await tab.page.close();
}

// A drop of files made in the page, as a file manager would drop them.
async function dropOpensModels(browser, scratch) {
  const tab = await open(browser, scratch);
  const files = samples.slice(0, 2).map((f) => ({ name: path.basename(f), bytes: Array.from(fs.readFileSync(f)) }));
  await tab.page.evaluate((given) => {
    const transfer = new DataTransfer();
    for (const f of given) transfer.items.add(new File([new Uint8Array(f.bytes)], f.name));
    const target = document.getElementById("drop");
    for (const type of ["dragenter", "dragover", "drop"]) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, files);
  await tab.page.waitForFunction(() => kvxPage.models().length === 2);
  assert.deepEqual(await tab.page.evaluate(() => kvxPage.models().map((m) => m.name)), files.map((f) => f.name));
  assert.deepEqual(await tab.page.evaluate(() => kvxPage.models().map((m) => m.state)), ["loaded", "loaded"]);
  await tab.page.close();
}

async function cancelAndTimeLimit(browser, scratch) {
  const slow = path.join(scratch, "SLOW.KVX");
  execFileSync(opts.helper, ["model", "slow", slow]);
  const tab = await open(browser, scratch);
  const at = await give(tab.page, [slow]);
  await chooseModel(tab.page, at);
  await tab.page.click("#sequence");
  // The progress line moves while the page still answers.
  await tab.page.waitForFunction(() => /sub-lists searched/.test(document.getElementById("progress").textContent), { timeout: 20000 });
  const answered = await tab.page.evaluate(
    () =>
      new Promise((resolve) => {
        document.getElementById("cancel").click();
        // By the page's next task the search has stopped: how fast is a benchmark's matter.
        setTimeout(() => resolve({ searching: kvxPage.searching() }), 0);
      })
  );
  assert.equal(answered.searching, false);
  assert.equal((await tab.page.evaluate(() => kvxPage.models()))[at].state, "loaded");
  assert.match(await tab.page.$eval("#progress", (p) => p.textContent), /cancelled/);
  // kvx sequence's time limit, and its words when it runs out.
  await tab.page.$eval("#time-limit", (input) => (input.value = "0.01"));
  const model = await sequenceChosen(tab.page);
  assert.equal(model.state, "gave up");
  assert.match(model.message, /^SLOW\.KVX: gave up after 0\.01 s, \d+ attempts$/);
  // A limit too short to count is refused as kvx refuses it, not run as none.
  await tab.page.$eval("#time-limit", (input) => (input.value = "1e-320"));
  const refused = await sequenceChosen(tab.page);
  assert.equal(refused.state, "invalid time limit");
  assert.match(refused.message, /^SLOW\.KVX: the time limit: a limit shorter than a nanosecond, /);
  await tab.page.close();
}

async function keysAndOrderListStepAsTheSlider(browser, scratch) {
  const tab = await open(browser, scratch, { touch: true });
  const house = path.join(opts.samples, "HOUSE.KVX");
  const at = await give(tab.page, [house]);
  await chooseModel(tab.page, at);
  await sequenceChosen(tab.page);
  const page = tab.page;
  const order = await page.evaluate(() => kvxView.order());
  const n = order.length;
  // What the slider draws at each k.
  const bySlider = [];
  for (let k = 0; k <= n; ++k) {
    await page.$eval("#step", (s, v) => {
      s.value = String(v);
      s.dispatchEvent(new Event("input"));
    }, k);
    bySlider.push(await page.evaluate(() => kvxView.drawn()));
    assert.deepEqual(bySlider[k], order.slice(0, k));
  }
  await page.focus("#view");
  await page.keyboard.press("Home");
  assert.deepEqual(await page.evaluate(() => kvxView.drawn()), bySlider[0]);
  for (let k = 1; k <= n; ++k) {
    await page.keyboard.press(k % 2 ? "ArrowRight" : "ArrowUp");
    assert.deepEqual(await page.evaluate(() => kvxView.drawn()), bySlider[k], "key to " + k);
  }
  await page.keyboard.press("ArrowRight"); // past the end stays there
  assert.deepEqual(await page.evaluate(() => kvxView.drawn()), bySlider[n]);
  await page.keyboard.press("ArrowLeft");
  assert.deepEqual(await page.evaluate(() => kvxView.drawn()), bySlider[n - 1]);
  await page.keyboard.press("End");
  assert.deepEqual(await page.evaluate(() => kvxView.drawn()), bySlider[n]);
  for (const rank of [1, Math.floor(n / 2), n]) {
    await page.click("#order-list li[data-rank='" + rank + "']");
    assert.deepEqual(await page.evaluate(() => kvxView.drawn()), bySlider[rank], "order list rank " + rank);
    assert.equal(await page.$eval("#step", (s) => Number(s.value)), rank);
  }
  // R and the button give back the starting view.
  const start = await page.evaluate(() => kvxView.view());
  await page.evaluate(() => kvxView.setView({ yaw: 100, pitch: -20 }));
  await page.keyboard.press("r");
  assert.deepEqual(await page.evaluate(() => kvxView.view()), start);
  await page.evaluate(() => kvxView.setView({ yaw: 10, pitch: 70 }));
  await page.click("#reset");
  assert.deepEqual(await page.evaluate(() => kvxView.view()), start);
  // A finger drag turns the model as a mouse does.
  const box = await (await page.$("#view")).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.touchscreen.touchStart(x, y);
  await page.touchscreen.touchMove(x + 40, y);
  await page.touchscreen.touchEnd();
  assert.equal((await page.evaluate(() => kvxView.view())).yaw, start.yaw - 20);
  await page.close();
}

// A model that stores a sequence is drawn in it; once sequenced in the
// page, either order can be drawn, each as the library walks it.
async function storedOrComputedOrder(browser, scratch) {
  const stored = path.join(scratch, "SHIP_S.KVX");
  const run = spawnSync(opts.kvx, ["sequence", "-q", path.join(opts.samples, "SHIP.KVX"), "-o", stored]);
  assert.equal(run.status, 0);
  const tab = await open(browser, scratch);
  const page = tab.page;
  const at = await give(page, [stored]);
  await chooseModel(page, at);
  const walk = async (fresh) => {
    const eye = await page.evaluate(() => kvxView.eye());
    const args = ["order", stored, ...(fresh ? ["--sequence"] : []), ...eye.map(String)];
    return JSON.parse(execFileSync(opts.helper, args, { encoding: "utf8" }).trim()).order;
  };
  assert.equal(await page.$eval("#order-choice", (c) => c.hidden), true, "one order only before the search");
  assert.deepEqual(await page.evaluate(() => kvxView.order()), await walk(false));
  await sequenceChosen(page);
  assert.equal(await page.$eval("#order-computed", (r) => r.checked), true);
  await page.evaluate(() => kvxView.setView({ yaw: 200, pitch: -30 }));
  assert.deepEqual(await page.evaluate(() => kvxView.order()), await walk(true));
  await page.click("#order-stored");
  await page.evaluate(() => kvxView.setView({ yaw: 200, pitch: -30 }));
  assert.deepEqual(await page.evaluate(() => kvxView.order()), await walk(false));
  await page.close();
}

async function narrowLayout(browser, scratch) {
  const tab = await open(browser, scratch, { width: 390, height: 844 });
  await give(tab.page, [path.join(opts.samples, "SHIP.KVX")]);
  const layout = await tab.page.evaluate(() => {
    const canvas = document.getElementById("view").getBoundingClientRect();
    return { scrollWidth: document.documentElement.scrollWidth, canvasWidth: canvas.width, canvasHeight: canvas.height };
  });
  assert.ok(layout.scrollWidth <= 390, "nothing wider than the screen: " + layout.scrollWidth);
  assert.ok(layout.canvasWidth >= 350 && layout.canvasHeight >= 300, JSON.stringify(layout));
  await tab.page.close();
}

// kvx view's page of a model, made by a kvx that holds the module: the
// model open at once, and sequenced and saved as in kvx.html.
async function kvxViewPage(browser, scratch) {
  const ship = path.join(opts.samples, "SHIP.KVX");
  const file = path.join(scratch, "ship.html");
  const run = spawnSync(opts.kvx, ["view", ship, "-o", file], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  const tab = await open(browser, scratch, { file });
  await tab.page.waitForFunction(() => kvxPage.models().length === 1);
  if (!(await tab.page.evaluate(() => kvxPage.hasModule))) {
    assert.match(await tab.page.$eval("#full-page", (n) => n.textContent), /kvx\.html/);
    console.log("  (kvx was built without the module: its page only draws)");
    await tab.page.close();
    return;
  }
  await tab.page.waitForFunction(() => kvxPage.chosen() === 0);
  const model = await sequenceChosen(tab.page);
  assert.equal(model.state, "sequenced");
  await tab.page.click("#save");
  const bytes = await savedFile(tab, "SHIP.KVX", 1);
  assert.ok(bytes.equals(kvxseqOutput(scratch, ship)));
  await tab.page.close();
}

// Where the browser has the file system access API, "Save" writes through it.
async function savePicker(browser, scratch) {
  const tab = await open(browser, scratch, { picker: true });
  await tab.page.evaluate(() => {
    window.written = [];
    window.showSaveFilePicker = async (options) => ({
      createWritable: async () => ({
        write: async (bytes) => window.written.push({ name: options.suggestedName, bytes: Array.from(bytes) }),
        close: async () => {},
      }),
    });
  });
  const cube = path.join(opts.samples, "CUBE.KVX");
  const at = await give(tab.page, [cube]);
  await chooseModel(tab.page, at);
  await sequenceChosen(tab.page);
  await tab.page.click("#save");
  await tab.page.waitForFunction(() => window.written.length === 1);
  const written = await tab.page.evaluate(() => window.written[0]);
  assert.equal(written.name, "CUBE.KVX");
  await tab.page.waitForFunction(() => /^Saved/.test(document.getElementById("progress").textContent));
  assert.equal(await tab.page.$eval("#progress", (p) => p.textContent), "Saved CUBE.KVX, " + written.bytes.length + " bytes");
  assert.ok(Buffer.from(written.bytes).equals(kvxseqOutput(scratch, cube)));
  assert.equal(tab.downloaded.length, 0, "no download");
  await tab.page.close();
}

const APP_TITLE = "kvx: the drawing order of KVX models";
const AXE = path.join(__dirname, "node_modules", "axe-core", "axe.min.js");

// axe-core's violations on the page as it is, as "rule (impact): selectors".
async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) {
    await page.addScriptTag({ content: fs.readFileSync(AXE, "utf8") });
  }
  const result = await page.evaluate(() => axe.run(document));
  return result.violations.map((v) => v.id + " (" + v.impact + "): " + v.nodes.map((n) => n.target.join(" ")).join(", "));
}

function brokenCopy(scratch) {
  const damaged = path.join(scratch, "BROKEN.KVX");
  fs.writeFileSync(damaged, fs.readFileSync(path.join(opts.samples, "HOUSE.KVX")).subarray(0, 30));
  return damaged;
}

// A first visit: what the page is, and a sample sequenced in one click.
async function pageExplainsItself(browser, scratch) {
  const tab = await open(browser, scratch);
  const page = tab.page;
  assert.equal(await page.title(), APP_TITLE);
  assert.equal(await page.$eval("h1", (h) => h.textContent), APP_TITLE);
  const welcome = await page.$eval("#welcome", (w) => ({ hidden: w.hidden, text: w.textContent, visible: w.getBoundingClientRect().width > 0 }));
  assert.equal(welcome.hidden, false);
  assert.ok(welcome.visible);
  assert.match(welcome.text, /drop \.KVX files here/);
  assert.match(welcome.text, /order in which a KVX model's elements are drawn/);
  const offered = await page.$$eval("#samples button", (b) => b.map((x) => x.textContent));
  assert.deepEqual(offered, samples.map((s) => path.basename(s)), "the five samples, as the sample maker writes them");
  await page.click("#samples button[data-sample='HOUSE.KVX']");
  await page.waitForFunction(() => kvxPage.models().length === 1 && !kvxPage.searching() && kvxPage.models()[0].state !== "loaded");
  assert.deepEqual(await page.evaluate(() => kvxPage.models().map((m) => [m.name, m.state])), [["HOUSE.KVX", "sequenced"]]);
  assert.equal(await page.$eval("#welcome", (w) => w.hidden), true, "the welcome gives way to the model");
  assert.equal(await page.title(), "HOUSE.KVX \u2013 " + APP_TITLE);
  await page.click("#save");
  const bytes = await savedFile(tab, "HOUSE.KVX", 1);
  assert.ok(bytes.equals(kvxseqOutput(scratch, path.join(opts.samples, "HOUSE.KVX"))), "the sample is kvxseq's own sample");
  await page.close();
}

// The faults a first look found: a damaged model after a good one, the
// plane on at the start, a header broken inside its word.
async function firstLookFaults(browser, scratch) {
  const tab = await open(browser, scratch);
  const page = tab.page;
  assert.equal(await page.$eval("#plane", (box) => box.checked), false, "its plane is off at the start");
  const at = await give(page, [path.join(opts.samples, "SHIP.KVX"), brokenCopy(scratch)]);
  await chooseModel(page, at);
  assert.ok((await page.$$("#order-list li")).length > 0);
  // A header's words on one line: one box for the text of each visible one.
  const oneLine = await page.$$eval("#elements th", (cells) =>
    cells.filter((cell) => !cell.querySelector(".visually-hidden")).map((cell) => {
      const range = document.createRange();
      range.selectNodeContents(cell.firstChild);
      return [cell.textContent, range.getClientRects().length];
    })
  );
  for (const [text, lines] of oneLine) assert.ok(lines <= 1, "the header " + text + " is on one line");
  await chooseModel(page, at + 1);
  assert.equal((await page.$$("#order-list li")).length, 0, "no order list of the model before");
  assert.equal(await page.$eval("#summary", (s) => s.hidden), true);
  assert.equal(await page.$eval("#elements-heading", (s) => s.hidden), true);
  await page.close();
}

// At 390 pixels with a finger: a tap shows an element's facts, in a box
// that stays on the screen; the hint names a finger's gestures, and a
// mouse brings its own back.
async function narrowTouch(browser, scratch) {
  const tab = await open(browser, scratch, { width: 390, height: 844, touch: true });
  const page = tab.page;
  const at = await give(page, [path.join(opts.samples, "SHIP.KVX")]);
  await chooseModel(page, at);
  // The rightmost point of the drawing that is on an element.
  const spot = await page.evaluate(() => {
    const canvas = document.getElementById("view").getBoundingClientRect();
    for (let x = Math.floor(canvas.width) - 1; x > 0; --x) {
      for (let y = 0; y < canvas.height; y += 2) if (kvxView.elementAt(x, y) >= 0) return [x, y];
    }
    return null;
  });
  assert.ok(spot !== null, "an element is drawn");
  const box = await (await page.$("#view")).boundingBox();
  await page.touchscreen.tap(box.x + spot[0], box.y + spot[1]);
  const tip = await page.$eval("#tip", (t) => ({ hidden: t.hidden, text: t.textContent, rect: t.getBoundingClientRect().toJSON() }));
  assert.equal(tip.hidden, false, "a tap shows the facts");
  assert.match(tip.text, /^element \d+/);
  assert.ok(tip.rect.left >= 0 && tip.rect.right <= 390, "the facts' box is on the screen: " + JSON.stringify(tip.rect));
  const hint = await page.$eval("#hint", (h) => h.textContent);
  assert.match(hint, /pinch/);
  assert.doesNotMatch(hint, /wheel|hover|keys/);
  await page.mouse.move(box.x + 5, box.y + 5);
  assert.match(await page.$eval("#hint", (h) => h.textContent), /wheel/);
  await page.close();
}

// Two fingers moving apart zoom in.
async function pinchZooms(browser, scratch) {
  const tab = await open(browser, scratch, { touch: true });
  const page = tab.page;
  await chooseModel(page, await give(page, [path.join(opts.samples, "HOUSE.KVX")]));
  const before = (await page.evaluate(() => kvxView.view())).distance;
  const session = await page.createCDPSession();
  const box = await (await page.$("#view")).boundingBox();
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  const touch = (type, d) => session.send("Input.dispatchTouchEvent", {
    type, touchPoints: type === "touchEnd" ? [] : [{ x: cx - d, y: cy, id: 1 }, { x: cx + d, y: cy, id: 2 }],
  });
  await touch("touchStart", 20);
  await touch("touchMove", 40);
  await touch("touchMove", 80);
  await touch("touchEnd", 0);
  const after = (await page.evaluate(() => kvxView.view())).distance;
  assert.ok(after < before * 0.5, "fingers apart come closer: " + before + " -> " + after);
  await page.close();
}

// A kvx view page without the module: no empty headings, and a drop says
// why nothing opens.
async function pageWithoutModule(browser, scratch) {
  const ship = path.join(opts.samples, "SHIP.KVX");
  const made = path.join(scratch, "ship-with.html");
  const run = spawnSync(opts.kvx, ["view", ship, "-o", made], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  // The same page as a kvx built without the module writes it.
  const bare = fs.readFileSync(made, "utf8")
    .replace(/(<script type="text\/plain" id="kvx-(?:module|wasm|file)">)[^<]*(<\/script>)/g, "$1$2");
  const file = path.join(scratch, "ship-without.html");
  fs.writeFileSync(file, bare);
  const tab = await open(browser, scratch, { file, module: false });
  const page = tab.page;
  assert.equal(await page.evaluate(() => kvxPage.hasModule), false);
  const headings = await page.$$eval("#side h2", (hs) => hs.filter((h) => !h.hidden && h.offsetParent !== null).map((h) => h.textContent));
  assert.deepEqual(headings, ["Drawing order"], "only headings with something under them");
  assert.equal(await page.$eval("#welcome", (w) => w.hidden), true);
  // The tree of the sequence kvx computed, drawn without the module too.
  assert.equal((await page.$$("#tree button")).length, kvxJson(["info", ship]).elementCount);
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array([1, 2, 3])], "OTHER.KVX"));
    document.getElementById("stage").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  const message = await page.$eval("#message", (m) => (m.hidden ? "" : m.textContent));
  assert.match(message, /^OTHER\.KVX: not opened/);
  assert.match(message, /kvx\.html/);
  assert.deepEqual(await axeViolations(page), []);
  await page.close();
}

// A drop with a folder, and one with a file removed since it was chosen:
// each gets a line in the list, the rest open.
async function dropSkipsWhatCannotBeRead(browser, scratch) {
  const folder = fs.mkdtempSync(path.join(scratch, "drop-"));
  fs.mkdirSync(path.join(folder, "MODELS.KVX"));
  for (const name of ["HOUSE.KVX", "CUBE.KVX", "SHIP.KVX", "WARP.KVX"]) fs.copyFileSync(path.join(opts.samples, name), path.join(folder, name));
  fs.copyFileSync(path.join(opts.samples, "CUBE.KVX"), path.join(folder, "GONE.KVX"));
  const tab = await open(browser, scratch);
  const page = tab.page;
  const states = () => page.evaluate(() => kvxPage.models().map((m) => [m.name, m.state]));
  // As a file manager drops them, through the browser's own drop.
  const session = await page.createCDPSession();
  const box = await (await page.$("#drop")).boundingBox();
  const files = ["HOUSE.KVX", "MODELS.KVX", "CUBE.KVX", "SHIP.KVX"].map((n) => path.join(folder, n));
  for (const type of ["dragEnter", "dragOver", "drop"]) {
    await session.send("Input.dispatchDragEvent", { type, x: box.x + 20, y: box.y + 20, data: { items: [], files, dragOperationsMask: 1 } });
  }
  await page.waitForFunction(() => kvxPage.models().length === 4 && kvxPage.chosen() >= 0, { timeout: 5000 });
  assert.deepEqual(await states(), [["HOUSE.KVX", "loaded"], ["MODELS.KVX", "skipped"], ["CUBE.KVX", "loaded"], ["SHIP.KVX", "loaded"]]);
  assert.equal((await page.evaluate(() => kvxPage.models()))[1].message, "MODELS.KVX: a folder: drop the models in it instead; skipped");
  assert.equal(await page.evaluate(() => kvxPage.chosen()), 0, "the first model that opened is chosen");
  assert.equal((await page.$$("#models li")).length, 4, "a line in the list for each");
  // A file chosen, then removed before it is read.
  await page.evaluate(() => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = true;
    input.id = "picked";
    document.body.appendChild(input);
  });
  await (await page.$("#picked")).uploadFile(path.join(folder, "GONE.KVX"), path.join(folder, "WARP.KVX"));
  fs.rmSync(path.join(folder, "GONE.KVX"));
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    for (const f of document.getElementById("picked").files) transfer.items.add(f);
    document.getElementById("drop").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  await page.waitForFunction(() => kvxPage.models().length === 6 && kvxPage.chosen() === 5, { timeout: 5000 });
  assert.deepEqual((await states()).slice(4), [["GONE.KVX", "skipped"], ["WARP.KVX", "loaded"]]);
  assert.match((await page.evaluate(() => kvxPage.models()))[4].message, /^GONE\.KVX: cannot be read \(NotFoundError\).*; skipped$/);
  await page.close();
}

// The help: "?" and its button open it, Escape closes it.
async function helpOverlay(browser, scratch) {
  const tab = await open(browser, scratch);
  const page = tab.page;
  await page.focus("#view");
  await page.keyboard.type("?");
  assert.equal(await page.$eval("#help-dialog", (d) => d.open), true);
  assert.match(await page.$eval("#help-dialog", (d) => d.textContent), /Home, End.*R/s);
  await page.keyboard.press("Escape");
  assert.equal(await page.$eval("#help-dialog", (d) => d.open), false);
  await page.click("#help-button");
  assert.equal(await page.$eval("#help-dialog", (d) => d.open), true);
  await page.click("#help-close");
  assert.equal(await page.$eval("#help-dialog", (d) => d.open), false);
  await page.close();
}

// The system's dark setting darkens the page and the drawing's ground.
async function darkTheme(browser, scratch) {
  const tab = await offlinePage(browser, 1000, 700);
  opened.push(tab);
  await tab.page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
  await tab.page.goto("file://" + opts.page);
  const page = tab.page;
  await page.evaluate(() => kvxPage.ready());
  await chooseModel(page, await give(page, [path.join(opts.samples, "CUBE.KVX")]));
  const light = (rgb) => rgb.reduce((s, c) => s + c, 0) / 3;
  const body = (await page.$eval("body", (b) => getComputedStyle(b).backgroundColor)).match(/\d+/g).slice(0, 3).map(Number);
  assert.ok(light(body) < 60, "a dark page: " + body);
  const corner = await page.evaluate(() => Array.from(document.getElementById("view").getContext("2d").getImageData(2, 2, 1, 1).data.slice(0, 3)));
  assert.ok(light(corner) < 60, "a dark drawing ground: " + corner);
  await page.close();
}

// axe-core on the empty page, a sequenced model, a model with a core and a
// damaged file, in the light and the dark theme.
async function accessible(browser, scratch) {
  const damaged = brokenCopy(scratch);
  for (const scheme of ["light", "dark"]) {
    const tab = await offlinePage(browser, 1000, 700);
    opened.push(tab);
    await tab.page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    await tab.page.goto("file://" + opts.page);
    const page = tab.page;
    await page.evaluate(() => kvxPage.ready());
    const found = {};
    found.empty = await axeViolations(page);
    for (const [state, file] of [["sequenced", "HOUSE.KVX"], ["core", "CROSS.KVX"]]) {
      await chooseModel(page, await give(page, [path.join(opts.samples, file)]));
      await sequenceChosen(page);
      // Half drawn: the order list has drawn and undrawn lines.
      await page.evaluate(() => kvxView.setStep(Math.floor(kvxView.order().length / 2)));
      found[state] = await axeViolations(page);
    }
    await chooseModel(page, await give(page, [damaged]));
    found.damaged = await axeViolations(page);
    assert.deepEqual(found, { empty: [], sequenced: [], core: [], damaged: [] }, scheme + " theme");
    await page.close();
  }
}

// Every control by the keyboard: the tab order reaches them, the models
// list and the tree answer their arrows.
async function keyboardReachesEverything(browser, scratch) {
  const tab = await open(browser, scratch);
  const page = tab.page;
  const at = await give(page, [path.join(opts.samples, "HOUSE.KVX"), path.join(opts.samples, "SHIP.KVX")]);
  await chooseModel(page, at);
  await sequenceChosen(page);
  const stops = [];
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  for (let i = 0; i < 60; ++i) {
    await page.keyboard.press("Tab");
    const id = await page.evaluate(() => {
      const a = document.activeElement;
      return a === document.body ? "" : a.id || (a.closest("#tree") ? "tree" : a.tagName);
    });
    if (stops.includes(id)) break;
    stops.push(id);
  }
  for (const id of ["first", "back", "step", "forward", "last", "plane", "reset", "help-button", "open-button", "models",
                    "sequence", "time-limit", "save", "save-all", "order-list", "view", "tree"]) {
    assert.ok(stops.includes(id), id + " is reached by Tab: " + stops.join(" "));
  }
  // The models list: the arrows choose.
  await page.focus("#models");
  await page.keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => kvxPage.chosen()), at + 1);
  await page.keyboard.press("ArrowUp");
  assert.equal(await page.evaluate(() => kvxPage.chosen()), at);
  // The order list steps as the slider does when it has the focus.
  await page.focus("#order-list");
  await page.keyboard.press("Home");
  assert.equal(await page.evaluate(() => kvxView.step()), 0);
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.evaluate(() => kvxView.step()), 1);
  // The canvas: Shift and an arrow turn the model, + zooms.
  await page.focus("#view");
  const start = await page.evaluate(() => kvxView.view());
  await page.keyboard.down("Shift");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.up("Shift");
  assert.equal((await page.evaluate(() => kvxView.view())).yaw, start.yaw + 15);
  await page.keyboard.press("+");
  assert.ok((await page.evaluate(() => kvxView.view())).distance < start.distance);
  await page.close();
}

// The partition tree: its nodes and links are the saved file's, a node
// hovered or stepped to lights its element, the slider lights the path;
// a model with a core names the core's elements.
async function treeDrawn(browser, scratch) {
  const tab = await open(browser, scratch);
  const page = tab.page;
  const ship = path.join(opts.samples, "SHIP.KVX");
  await chooseModel(page, await give(page, [ship]));
  assert.match(await page.$eval("#tree-note", (t) => t.textContent), /No order stored yet/);
  await sequenceChosen(page);
  const saved = path.join(scratch, "TREE.KVX");
  fs.writeFileSync(saved, kvxseqOutput(scratch, ship));
  const info = kvxJson(["info", saved]);
  const NONE = 255;
  const nodes = await page.$$eval("#tree button", (bs) => bs.map((b) => Number(b.dataset.element)));
  assert.equal(nodes.length, info.elementCount, "a node for each element");
  // Each child below its parent, the front one to the left, the back one to the right.
  const place = await page.$$eval("#tree button", (bs) => Object.fromEntries(bs.map((b) => [b.dataset.element, [b.offsetLeft, b.offsetTop]])));
  const parent = {};
  info.links.forEach((l, e) => {
    for (const [side, child] of [["front", l.front], ["back", l.back]]) {
      if (child === NONE) continue;
      parent[child] = e;
      assert.ok(place[child][1] > place[e][1], child + " is below " + e);
      assert.ok(side === "front" ? place[child][0] < place[e][0] : place[child][0] > place[e][0], child + " is on the " + side + " of " + e);
    }
  });
  assert.equal(parent[info.rootElement], undefined);
  assert.equal(Object.keys(parent).length, info.elementCount - 1, "every other element has a parent");
  // Hovering a node lights its element, with its facts beside it.
  assert.equal(await page.evaluate(() => kvxView.lit()), -1);
  const leaf = nodes.find((e) => info.links[e].front === NONE && info.links[e].back === NONE);
  await page.hover("#tree button[data-element='" + leaf + "']");
  assert.equal(await page.evaluate(() => kvxView.lit()), leaf);
  assert.match(await page.$eval("#tip", (t) => t.textContent), new RegExp("^element " + leaf + "\\b"));
  // The keys: up to the parent, Enter draws up to it.
  await page.focus("#tree button[data-element='" + leaf + "']");
  await page.keyboard.press("ArrowUp");
  assert.equal(await page.evaluate(() => kvxView.lit()), parent[leaf]);
  await page.keyboard.press("Enter");
  const order = await page.evaluate(() => kvxView.order());
  assert.equal(await page.evaluate(() => kvxView.step()), order.indexOf(parent[leaf]) + 1);
  // The slider lights the path from the root to the last element drawn.
  for (const k of [1, Math.floor(order.length / 2), order.length]) {
    await page.evaluate((v) => kvxView.setStep(v), k);
    const expected = [];
    for (let e = order[k - 1]; e !== undefined; e = parent[e]) expected.unshift(e);
    assert.deepEqual(await page.evaluate(() => kvxView.treePath()), expected, "path at step " + k);
    const lit = await page.$$eval("#tree button.path", (bs) => bs.map((b) => Number(b.dataset.element)).sort((a, b) => a - b));
    assert.deepEqual(lit, expected.slice().sort((a, b) => a - b));
  }
  // A model that cannot be ordered: its core's elements named.
  const cross = path.join(opts.samples, "CROSS.KVX");
  const members = kvxJson(["sequence", cross, "-o", path.join(scratch, "unused.KVX")]).core.members.map((m) => m.element);
  await chooseModel(page, await give(page, [cross]));
  await sequenceChosen(page);
  assert.equal((await page.$$("#tree button")).length, 0);
  const named = await page.$$eval("#core-list button", (bs) => bs.map((b) => b.textContent));
  assert.deepEqual(named, members.map((e) => "element " + e));
  await page.hover("#core-list button");
  assert.equal(await page.evaluate(() => kvxView.lit()), members[0]);
  await page.close();
}

async function main() {
  if (!fs.existsSync(opts.page)) {
    console.log("SKIPPED: no " + opts.page + " (make web builds it)");
    return SKIP;
  }
  const started = await startBrowser();
  if (started.skip) {
    console.log("SKIPPED: " + started.skip);
    return SKIP;
  }
  const { browser, scratch, close } = started;
  const cases = [
    ["summary and element table as kvx info gives them", () => factsMatchKvxInfo(browser, scratch)],
    ["Sequence then Save gives kvxseq's OUTPUT.KVX on every sample; Save all", () => sequenceAndSaveEverySample(browser, scratch)],
    ["the module's walk and the page's own agree on the samples and generated models", () => moduleWalkAndOwnAgree(browser, scratch)],
    ["CROSS.KVX shows its core in red with its sentence", () => crossShowsItsCore(browser, scratch)],
    ["a damaged file shows the loader's line; over 255 elements is refused", () => damagedAndTooMany(browser, scratch)],
    ["models dropped on the page open", () => dropOpensModels(browser, scratch)],
    ["a long search is cancelled at once; the time limit gives up", () => cancelAndTimeLimit(browser, scratch)],
    ["keys and the order list step as the slider does; reset view; touch", () => keysAndOrderListStepAsTheSlider(browser, scratch)],
    ["the stored order, and the computed one once sequenced", () => storedOrComputedOrder(browser, scratch)],
    ["the layout at 390 pixels", () => narrowLayout(browser, scratch)],
    ["kvx view's page with the module", () => kvxViewPage(browser, scratch)],
    ["Save through the file system access API", () => savePicker(browser, scratch)],
    ["the page says what it is; a sample sequenced in one click", () => pageExplainsItself(browser, scratch)],
    ["a damaged model after a good one; the plane off at first; headers whole", () => firstLookFaults(browser, scratch)],
    ["at 390 pixels by touch: a tap's facts on the screen, the hint a finger's", () => narrowTouch(browser, scratch)],
    ["two fingers zoom", () => pinchZooms(browser, scratch)],
    ["kvx view's page without the module: no empty headings, a drop answered", () => pageWithoutModule(browser, scratch)],
    ["a drop with a folder or a removed file opens the rest", () => dropSkipsWhatCannotBeRead(browser, scratch)],
    ["help by ? and by its button", () => helpOverlay(browser, scratch)],
    ["the dark theme follows the system", () => darkTheme(browser, scratch)],
    ["axe-core finds no violation, light and dark", () => accessible(browser, scratch)],
    ["every control by the keyboard", () => keyboardReachesEverything(browser, scratch)],
    ["the partition tree drawn, lit and stepped; a core named", () => treeDrawn(browser, scratch)],
  ];
  const failed = await runCases(cases, opened);
  await close();
  return failed === 0 ? 0 : 1;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(1);
  }
);
