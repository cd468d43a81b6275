// kvx view pages opened in headless Chromium with the network off, checked
// from the page itself against the library: the order drawn from three
// eyes, the face in front at a pixel, the step slider, the core in red,
// the facts shown on hover.
//
// node view_page_test.js --kvx KVX --helper VIEW_TEST_HELPER --samples DIR
//                        [--screenshot PNG]
// Exit status 0: all passed; 1: some failed; 77: the browser cannot run here.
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
  const o = {
    kvx: value("--kvx"),
    helper: value("--helper"),
    samples: value("--samples"),
    screenshot: value("--screenshot"),
  };
  if (!o.kvx || !o.helper || !o.samples) {
    console.error("usage: view_page_test.js --kvx KVX --helper HELPER --samples DIR [--screenshot PNG]");
    process.exit(2);
  }
  return o;
}

const opts = options();

function kvx(args) {
  return spawnSync(opts.kvx, args, { encoding: "utf8" });
}

// The library's painter's order from each eye.
function libraryOrders(model, eyes, fresh) {
  const args = ["order", model];
  if (fresh) args.push("--sequence");
  for (const eye of eyes) args.push(...eye.map(String));
  const out = execFileSync(opts.helper, args, { encoding: "utf8" });
  return out.trim().split("\n").map((line) => JSON.parse(line));
}

// The model's own copy of KVX_FILE with its sequence computed, and its page.
function sequenced(scratch, sample) {
  const model = path.join(scratch, "S" + path.basename(sample));
  const run = kvx(["sequence", "-q", sample, "-o", model]);
  assert.equal(run.status, 0, run.stderr);
  return model;
}

function pageOf(scratch, model, extra = []) {
  const page = path.join(scratch, path.basename(model) + ".html");
  const run = kvx(["view", model, "-o", page, "--json", ...extra]);
  return { page, status: run.status, report: JSON.parse(run.stdout), stderr: run.stderr };
}

// Every page opened, to check afterwards that none asked for the network
// or had a script error.
const opened = [];

async function open(browser, file, width = 900, height = 640) {
  const tab = await offlinePage(browser, width, height);
  opened.push(tab);
  await tab.page.goto("file://" + path.resolve(file));
  await tab.page.waitForFunction(() => window.kvxView !== undefined);
  return tab;
}

// The canvas pixel under a point in CSS pixels, as [r, g, b].
async function pixelAt(page, point) {
  return page.evaluate(([x, y]) => {
    const canvas = document.getElementById("view");
    const scale = canvas.width / canvas.getBoundingClientRect().width;
    const d = canvas.getContext("2d").getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data;
    return [d[0], d[1], d[2]];
  }, point);
}

const rgbOf = (text) => text.match(/\d+/g).slice(0, 3).map(Number);
const WHITE = [255, 255, 255];
// Red however it is shaded; the faces' own colours are blue and tan.
const isRed = ([r, g, b]) => r > 90 && r > 3 * g && r > 3 * b;

async function elementsOf(page) {
  return page.evaluate(() => JSON.parse(document.getElementById("kvx-model").textContent).elements);
}

const centroid = (vertices) => [0, 1, 2].map((a) => vertices.reduce((s, v) => s + v[a], 0) / vertices.length);
const facesEye = (e, eye) => e.plane[2] * eye[2] + e.plane[1] * eye[1] + e.plane[0] * eye[0] + e.plane[3] >= 0;

async function setPlaneShown(page, shown) {
  const checked = await page.$eval("#plane", (box) => box.checked);
  if (checked !== shown) await page.click("#plane");
}

// --- the cases -------------------------------------------------------------

// From the starting eye, after a drag, and after a turn and a zoom the page
// draws exactly the order the library walks from the page's eye.
async function orderFromThreeEyes(browser, scratch, model, fresh, expectNotice) {
  const made = pageOf(scratch, model, fresh ? ["--sequence"] : []);
  assert.equal(made.status, 0, made.stderr);
  const { page } = await open(browser, made.page);
  const eyes = [];
  const orders = [];
  const record = async () => {
    assert.equal(await page.evaluate(() => kvxView.problem()), "");
    eyes.push(await page.evaluate(() => kvxView.eye()));
    orders.push(await page.evaluate(() => kvxView.order()));
  };
  await record();
  const box = await (await page.$("#view")).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - 260, box.y + box.height / 2 + 90, { steps: 6 });
  await page.mouse.up();
  await record();
  await page.evaluate(() => kvxView.setView({ yaw: 212, pitch: -35 }));
  await page.mouse.wheel({ deltaY: -400 });
  await record();
  const library = libraryOrders(model, eyes, fresh || expectNotice);
  for (let i = 0; i < 3; ++i) {
    assert.equal(library[i].problem, "", "the library walks the sequence from eye " + eyes[i]);
    assert.deepEqual(orders[i], library[i].order, "order from eye " + eyes[i]);
  }
  // The eyes must tell the orders apart, or the case proves little.
  assert.ok(new Set(orders.map(String)).size > 1, "the three eyes give one order: " + orders[0]);
  const notice = await page.$eval("#notice", (n) => (n.hidden ? "" : n.textContent));
  if (expectNotice) {
    assert.match(notice, /^(no stored order yet|stored order broken \([^)]+\)): drawn in the computed order$/);
  } else {
    assert.equal(notice, "");
  }
  await page.close();
}

// Every face of the cube that faces the eye shows its own colour at its
// centre, from two eyes: the far faces were drawn first and covered.
async function faceInFront(browser, scratch) {
  const made = pageOf(scratch, sequenced(scratch, path.join(opts.samples, "CUBE.KVX")));
  const { page } = await open(browser, made.page);
  await setPlaneShown(page, false);
  const elements = await elementsOf(page);
  for (const view of [null, { yaw: 200, pitch: -30 }]) {
    if (view) await page.evaluate((v) => kvxView.setView(v), view);
    const eye = await page.evaluate(() => kvxView.eye());
    let front = 0;
    for (let i = 0; i < elements.length; ++i) {
      if (!facesEye(elements[i], eye)) continue;
      ++front;
      const point = await page.evaluate((p) => kvxView.project(p), centroid(elements[i].vertices));
      const colour = rgbOf(await page.evaluate((k) => kvxView.colour(k), i));
      assert.deepEqual(await pixelAt(page, point), colour, "face " + i + " from eye " + eye);
      // The face opposite is behind it at that pixel and coloured otherwise.
      const opposite = elements.findIndex(
        (e) => e.plane[0] === -elements[i].plane[0] && e.plane[1] === -elements[i].plane[1] && e.plane[2] === -elements[i].plane[2]
      );
      assert.notDeepEqual(rgbOf(await page.evaluate((k) => kvxView.colour(k), opposite)), colour);
    }
    assert.equal(front, 3, "three faces face an eye off the axes");
  }
  // Hovering a face names it and its facts.
  await page.evaluate(() => kvxView.setView({ yaw: 35, pitch: 25 }));
  const eye = await page.evaluate(() => kvxView.eye());
  const shown = elements.findIndex((e) => facesEye(e, eye));
  const point = await page.evaluate((p) => kvxView.project(p), centroid(elements[shown].vertices));
  const box = await (await page.$("#view")).boundingBox();
  await page.mouse.move(box.x + point[0], box.y + point[1]);
  const tip = await page.$eval("#tip", (t) => (t.hidden ? "" : t.textContent));
  assert.match(
    tip,
    new RegExp("^element " + shown + "\\nform: node list\\nvertices: 4\\nnodes: " +
      elements[shown].nodes.join(" ") + "\\nplane: "));
  await page.close();
}

// The step buttons and the slider draw exactly the first k elements of
// the order: each tile's centre is painted once its turn has come.
async function stepsDrawFirstK(browser, scratch) {
  const model = path.join(scratch, "TILES.KVX");
  execFileSync(opts.helper, ["model", "tiles", model]);
  const made = pageOf(scratch, sequenced(scratch, model));
  const { page } = await open(browser, made.page);
  await setPlaneShown(page, false);
  const elements = await elementsOf(page);
  const order = await page.evaluate(() => kvxView.order());
  const centres = [];
  for (const e of elements) centres.push(await page.evaluate((p) => kvxView.project(p), centroid(e.vertices)));
  const expectFirst = async (k) => {
    const painted = new Set(order.slice(0, k));
    for (let i = 0; i < elements.length; ++i) {
      const pixel = await pixelAt(page, centres[i]);
      if (painted.has(i)) {
        assert.deepEqual(pixel, rgbOf(await page.evaluate((j) => kvxView.colour(j), i)), "tile " + i + " at k=" + k);
      } else {
        assert.deepEqual(pixel, WHITE, "tile " + i + " is not drawn at k=" + k);
      }
    }
    assert.match(await page.$eval("#count", (c) => c.textContent), new RegExp("^" + k + " of " + elements.length + " drawn"));
  };
  await page.click("#first");
  await expectFirst(0);
  for (let k = 1; k <= elements.length; ++k) {
    await page.click("#forward");
    await expectFirst(k);
  }
  await page.click("#forward"); // past the end stays at the end
  await expectFirst(elements.length);
  await page.click("#back");
  await expectFirst(elements.length - 1);
  await page.$eval("#step", (s) => {
    s.value = "2";
    s.dispatchEvent(new Event("input"));
  });
  await expectFirst(2);
  await page.close();
}

// A model that cannot be sequenced: index order, the crossing pair red, and
// the sentence that names them.
async function coreInRed(browser, scratch) {
  const made = pageOf(scratch, path.join(opts.samples, "CROSS.KVX"));
  assert.equal(made.status, 1, "kvx view exits 1 for a model that cannot be sequenced");
  const description = made.report.models[0].core.description;
  const { page } = await open(browser, made.page);
  await setPlaneShown(page, false);
  assert.deepEqual(await page.evaluate(() => kvxView.order()), [0, 1]);
  const notice = await page.$eval("#notice", (n) => n.textContent);
  assert.ok(notice.endsWith("cannot be sequenced: " + description + "; drawn in index order"), notice);
  const elements = await elementsOf(page);
  for (const i of [0, 1]) {
    const [r, g, b] = rgbOf(await page.evaluate((k) => kvxView.colour(k), i));
    assert.ok(isRed([r, g, b]), "element " + i + " is red: " + [r, g, b]);
  }
  // The last one drawn is on top at its own centre.
  const point = await page.evaluate((p) => kvxView.project(p), centroid(elements[1].vertices));
  const [r, g, b] = await pixelAt(page, point);
  assert.ok(isRed([r, g, b]), "the canvas is red at element 1: " + [r, g, b]);
  await page.close();
}

// A kvx built without the WebAssembly module writes pages that draw only and
// say where the full page is; one built with it, pages that can sequence.
async function saysWhatItCanDo(browser, scratch) {
  const made = pageOf(scratch, path.join(opts.samples, "SHIP.KVX"));
  const { page } = await open(browser, made.page);
  const embedded = await page.$eval("#kvx-module", (s) => s.textContent.trim() !== "");
  assert.equal(await page.evaluate(() => kvxPage.hasModule), embedded);
  const note = await page.$eval("#full-page", (n) => (n.hidden ? "" : n.textContent));
  const files = await page.$eval("#files", (f) => !f.hidden);
  if (embedded) {
    assert.equal(note, "");
    assert.ok(files, "the file list and Sequence are shown");
  } else {
    assert.match(note, /draws what kvx computed.*kvx\.html/);
    assert.ok(!files, "no file list or Sequence without the module");
  }
  await page.close();
}

async function screenshot(browser, scratch, file) {
  const made = pageOf(scratch, sequenced(scratch, path.join(opts.samples, "HOUSE.KVX")));
  const { page } = await open(browser, made.page, 1100, 600);
  await page.evaluate(() => kvxView.setStep(9));
  await setPlaneShown(page, true);
  const box = await (await page.$("#view")).boundingBox();
  const point = await page.evaluate(() => kvxView.project([-20, -40, 25]));
  await page.mouse.move(box.x + point[0], box.y + point[1]);
  await page.screenshot({ path: file });
  await page.close();
}

async function main() {
  const started = await startBrowser();
  if (started.skip) {
    console.log("SKIPPED: " + started.skip);
    return SKIP;
  }
  const { browser, scratch, close } = started;
  const cases = [
    ["order from three eyes, stored sequence (house)", () =>
      orderFromThreeEyes(browser, scratch, sequenced(scratch, path.join(opts.samples, "HOUSE.KVX")), false, false)],
    ["order from three eyes, stored sequence (ship)", () =>
      orderFromThreeEyes(browser, scratch, sequenced(scratch, path.join(opts.samples, "SHIP.KVX")), false, false)],
    ["order from three eyes, --sequence", () =>
      orderFromThreeEyes(browser, scratch, sequenced(scratch, path.join(opts.samples, "SHIP.KVX")), true, false)],
    ["order from three eyes, unusable stored sequence", () =>
      orderFromThreeEyes(browser, scratch, path.join(opts.samples, "HOUSE.KVX"), false, true)],
    ["the face in front at its pixel, and hover", () => faceInFront(browser, scratch)],
    ["step buttons and slider draw the first k", () => stepsDrawFirstK(browser, scratch)],
    ["a model that cannot be sequenced shows its core in red", () => coreInRed(browser, scratch)],
    ["the page says whether it can sequence, and where kvx.html is", () => saysWhatItCanDo(browser, scratch)],
  ];
  const failed = await runCases(cases, opened);
  if (opts.screenshot) await screenshot(browser, scratch, opts.screenshot);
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
