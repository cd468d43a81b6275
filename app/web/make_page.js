// node make_page.js PAGE.html VIEW.js MODULE.js MODULE.wasm OUT.html
// kvx.html: the page of kvx view with its script and the module and no
// model, filled in at the markers kvx view fills. The module's script and
// its WebAssembly go in as base64, which nothing in a script element can
// misread.
"use strict";
const fs = require("fs");
const [template, script, moduleJs, moduleWasm, output] = process.argv.slice(2);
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
page = fill(page, "/*KVX-MODEL*/", "null");
fs.writeFileSync(output, page);
