// Frame time of a kvx view page in headless Chromium: the 255-element
// bench model, sequenced, drawn from eyes all round it. Each frame is the
// page's own draw (the painter's walk from the eye and every element
// painted) followed by reading one pixel back, which makes the browser
// finish painting before the clock stops. Not a test: run it by hand.
//
// node bench/view_page_bench.js --kvx BUILD/kvx --models BUILD/bench/make_bench_models
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const path = require("path");
const { startBrowser, offlinePage } = require("../tests/browser/browser.js");

function option(name) {
  const at = process.argv.indexOf(name);
  if (at < 0) {
    console.error("usage: view_page_bench.js --kvx KVX --models MAKE_BENCH_MODELS");
    process.exit(2);
  }
  return process.argv[at + 1];
}

async function main() {
  const kvx = option("--kvx");
  const makeModels = option("--models");
  const started = await startBrowser();
  if (started.skip) {
    console.log("cannot run: " + started.skip);
    return 77;
  }
  const { browser, scratch, close } = started;
  execFileSync(makeModels, [scratch]);
  const model = path.join(scratch, "SEQ255.KVX");
  execFileSync(kvx, ["sequence", "-q", path.join(scratch, "SOLID255.KVX"), "-o", model]);
  const page = path.join(scratch, "solid255.html");
  execFileSync(kvx, ["view", "-q", model, "-o", page]);

  const { page: tab, requests } = await offlinePage(browser, 1280, 800);
  await tab.goto("file://" + page);
  await tab.waitForFunction(() => window.kvxView !== undefined);
  const result = await tab.evaluate(() => {
    const canvas = document.getElementById("view");
    const context = canvas.getContext("2d");
    const frame = (yaw, pitch) => {
      const start = performance.now();
      kvxView.setView({ yaw, pitch }); // draws
      context.getImageData(0, 0, 1, 1);
      return performance.now() - start;
    };
    for (let i = 0; i < 30; ++i) frame(i * 12, 20); // warm up
    const times = [];
    for (let i = 0; i < 360; ++i) times.push(frame(i, 25 + 30 * Math.sin(i / 20)));
    times.sort((a, b) => a - b);
    return {
      elements: kvxView.order().length,
      frames: times.length,
      median: times[times.length >> 1],
      p95: times[Math.floor(times.length * 0.95)],
      max: times[times.length - 1],
      canvas: canvas.width + "x" + canvas.height,
    };
  });
  await close();
  console.log(
    `${result.elements} elements, ${result.frames} frames on a ${result.canvas} canvas: ` +
      `median ${result.median.toFixed(2)} ms, 95th percentile ${result.p95.toFixed(2)} ms, ` +
      `slowest ${result.max.toFixed(2)} ms (target: under 16 ms)`
  );
  if (requests.length > 0) console.log("the page asked for: " + requests.join(", "));
  return 0;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(1);
  }
);
