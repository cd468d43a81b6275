// node make_page.js PAGE.html VIEW.js MODULE.js MODULE.wasm SAMPLES OUT.html
// kvx.html: the page of kvx view with its script and the module and no
// model, filled in at the markers kvx view fills, and the sample models
// that the build's sample maker wrote into the folder SAMPLES, to try. The module's script and
// its WebAssembly go in as base64, which nothing in a script element can
// misread.
"use strict";
const fs = require("fs");
const path = require("path");
const [template, script, moduleJs, moduleWasm, samplesDir, output] = process.argv.slice(2);
const fill = (page, marker, text) => {
  const at = page.indexOf(marker);
  if (at < 0) throw new Error(template + " lacks " + marker);
  return page.slice(0, at) + text + page.slice(at + marker.length);
};
const jsBase64 = fs.readFileSync(moduleJs).toString("base64");
const wasmBase64 = fs.readFileSync(moduleWasm).toString("base64");
let page = fs.readFileSync(template, "utf8");
page = fill(page, "/*KVX-SCRIPT*/", fs.readFileSync(script, "utf8"));
page = fill(page, "/*KVX-MODULE*/", jsBase64);
page = fill(page, "/*KVX-WASM*/", wasmBase64);
page = fill(page, "/*KVX-FILE*/", "");
// Base64 holds no '<', so nothing in it can end the script element.
const samples = fs.readdirSync(samplesDir).filter((f) => f.endsWith(".KVX")).sort()
  .map((name) => ({ name, bytes: fs.readFileSync(path.join(samplesDir, name)).toString("base64") }));
if (samples.length === 0) throw new Error(samplesDir + " holds no sample model");
page = fill(page, "/*KVX-SAMPLES*/", JSON.stringify(samples));
page = fill(page, "/*KVX-MODEL*/", "null");
fs.writeFileSync(output, page);
