// The search in kvx.html against kvx sequence's, in the same run: for
// SOLID255 and the hostile family (bench/make_bench_models): kvx's median
// of RUNS runs, and the page's mean of as many searches as take about a
// second in one worker (its clock steps by 0.1 ms), each search's own time
// as the search reports it (the module's clock in the page, --json's
// timings for kvx), and their ratio. Also the page's start: from the start of navigation to the module
// ready, in RUNS fresh tabs; and how soon the page answers Cancel during a
// long search. Not a test: run it by hand.
//
// node bench/web_page_bench.js --page build-web/kvx.html --kvx build/kvx
//      --models build/bench/make_bench_models [--runs 5] [--only NAME,...]
"use strict";
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { startBrowser, offlinePage } = require("../tests/browser/browser.js");

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  if (at < 0) {
    if (fallback !== undefined) return fallback;
    console.error("usage: web_page_bench.js --page HTML --kvx KVX --models MAKE_BENCH_MODELS [--runs N] [--only A,B]");
    process.exit(2);
  }
  return process.argv[at + 1];
}

const median = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

function nativeSearch(kvx, model, scratch) {
  const run = spawnSync(kvx, ["sequence", model, "-o", path.join(scratch, "out.KVX"), "--force", "--json"], { encoding: "utf8" });
  const facts = JSON.parse(run.stdout).models[0];
  return { ms: facts.timings.searchMilliseconds, status: facts.status };
}

async function main() {
  const page = path.resolve(option("--page"));
  const kvx = path.resolve(option("--kvx"));
  const makeModels = path.resolve(option("--models"));
  const runs = Number(option("--runs", "5"));
  const only = option("--only", "");
  const started = await startBrowser();
  if (started.skip) {
    console.log("cannot run: " + started.skip);
    return 77;
  }
  const { browser, close } = started;
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kvx-web-bench-"));
  const listed = execFileSync(makeModels, [scratch], { encoding: "utf8" }).trim().split("\n");
  const models = listed.filter((m) => !only || only.split(",").includes(path.basename(m, ".KVX")));

  // The page's start in fresh tabs.
  const starts = [];
  for (let i = 0; i < runs; ++i) {
    const { page: tab } = await offlinePage(browser, 1000, 700);
    await tab.goto("file://" + page);
    await tab.evaluate(() => kvxPage.ready());
    starts.push(await tab.evaluate(() => kvxPage.timings.moduleReadyMs));
    await tab.close();
  }
  console.log("kvx.html (" + (fs.statSync(page).size / 1024).toFixed(0) + " KiB): navigation to module ready, median of " +
    runs + ": " + median(starts).toFixed(1) + " ms (" + starts.map((t) => t.toFixed(0)).join(", ") + ")\n");

  const { page: tab } = await offlinePage(browser, 1000, 700);
  await tab.goto("file://" + page);
  await tab.evaluate(() => kvxPage.ready());
  console.log("| Model | Verdict | kvx sequence | page | page / kvx |");
  console.log("|---|---|---:|---:|---:|");
  let nativeTotal = 0;
  let pageTotal = 0;
  for (const model of models) {
    const native = [];
    let status = "";
    for (let i = 0; i < runs; ++i) {
      const run = nativeSearch(kvx, model, scratch);
      native.push(run.ms);
      status = run.status;
    }
    const before = await tab.evaluate(() => kvxPage.models().length);
    const input = await tab.$("#open");
    await input.uploadFile(model);
    await tab.waitForFunction((i) => kvxPage.models().length === i + 1 && kvxPage.chosen() === i, {}, before);
    // One search may be shorter than the worker clock's step (0.1 ms):
    // the mean of enough searches in one worker to take a second or so.
    await tab.evaluate(() => kvxPage.benchSearch(1));
    await tab.waitForFunction(() => !kvxPage.searching(), { timeout: 600000 });
    const once = (await tab.evaluate(() => kvxPage.lastResult())).milliseconds;
    const repeat = Math.max(runs, Math.min(2000, Math.ceil(1000 / Math.max(once, 0.05))));
    await tab.evaluate((r) => kvxPage.benchSearch(r), repeat);
    await tab.waitForFunction(() => !kvxPage.searching(), { timeout: 600000 });
    const result = await tab.evaluate(() => kvxPage.lastResult());
    const state = result.state;
    const n = median(native);
    const p = result.meanMilliseconds;
    nativeTotal += n;
    pageTotal += p;
    const verdict = status === "sequenced" ? "sequenced" : "no sequence";
    if ((state === "sequenced") !== (status === "sequenced")) throw new Error(model + ": page " + state + ", kvx " + status);
    console.log("| " + path.basename(model, ".KVX") + " | " + verdict + " | " + n.toFixed(3) + " ms | " + p.toFixed(3) +
      " ms | " + (n > 0 ? (p / n).toFixed(2) : "-") + " |");
  }
  console.log("| all | | " + nativeTotal.toFixed(3) + " ms | " + pageTotal.toFixed(3) + " ms | " +
    (pageTotal / nativeTotal).toFixed(2) + " |");

  // Cancel during a long search (the last model searched over and over in
  // the worker): from the click to the page's next task, and the search
  // must be over by then.
  const cancels = [];
  for (let i = 0; i < runs; ++i) {
    await tab.evaluate(() => kvxPage.benchSearch(1000000));
    await new Promise((resolve) => setTimeout(resolve, 300));
    cancels.push(
      await tab.evaluate(
        () =>
          new Promise((resolve) => {
            const clicked = performance.now();
            document.getElementById("cancel").click();
            setTimeout(() => resolve(kvxPage.searching() ? NaN : performance.now() - clicked), 0);
          })
      )
    );
  }
  if (cancels.some((ms) => Number.isNaN(ms))) throw new Error("a search went on after Cancel");
  console.log("\nCancel during a long search, click to the page's next task, median of " + runs + ": " +
    median(cancels).toFixed(1) + " ms (" + cancels.map((t) => t.toFixed(1)).join(", ") + ")");
  await tab.close();
  await close();
  fs.rmSync(scratch, { recursive: true, force: true });
  return 0;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(1);
  }
);
