// kvx export's glTF and GLB files checked by the Khronos glTF validator, and
// what they must hold besides: one mesh per element with a face, named by
// index, the left-out elements warned of, the stored sequence in extras.
//
// node validate_export_test.js --kvx KVX --helper VIEW_TEST_HELPER --samples DIR
// Exit status 0: all passed; 1: some failed; 77: the validator is not installed.
"use strict";
const assert = require("assert/strict");
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const SKIP = 77;

function option(name) {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : undefined;
}
const kvxPath = option("--kvx");
const helper = option("--helper");
const samples = option("--samples");

let validator;
try {
  validator = require("gltf-validator");
} catch (error) {
  console.log("SKIPPED: gltf-validator is not installed (npm ci in tests/browser)");
  process.exit(SKIP);
}

const kvx = (args) => spawnSync(kvxPath, args, { encoding: "utf8" });

// The JSON part of a GLB file.
function glbJson(bytes) {
  assert.equal(bytes.readUInt32LE(0), 0x46546c67, "GLB magic");
  assert.equal(bytes.readUInt32LE(8), bytes.length, "GLB length");
  const length = bytes.readUInt32LE(12);
  assert.equal(bytes.readUInt32LE(16), 0x4e4f534a, "JSON chunk first");
  return JSON.parse(bytes.subarray(20, 20 + length).toString("utf8"));
}

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    // Everything is embedded: asking for another file is itself a fault.
    externalResourceFunction: (uri) => Promise.reject(new Error("asked for " + uri)),
  });
  const errors = report.issues.messages.filter((m) => m.severity === 0);
  assert.deepEqual(errors, [], file + ": validator errors");
  return report;
}

// One model: both glTF forms valid and holding what the model holds.
async function checkModel(scratch, model, expectLeftOut) {
  const info = JSON.parse(kvx(["info", "--json", model]).stdout).models[0];
  const faced = info.elements
    .filter((e) => !e.planeOnly && e.vertices >= 3)
    .map((e) => e.index);
  const results = [];
  for (const extension of [".gltf", ".glb"]) {
    const file = path.join(scratch, path.basename(model) + extension);
    const run = kvx(["export", model, "-o", file]);
    assert.equal(run.status, 0, run.stderr);
    if (expectLeftOut) {
      assert.equal(run.stderr, "kvx: " + model + ": left out, having no face: " + expectLeftOut + "\n");
    } else {
      assert.equal(run.stderr, "");
    }
    const report = await validate(file);
    const document = extension === ".glb" ? glbJson(fs.readFileSync(file)) : JSON.parse(fs.readFileSync(file, "utf8"));
    const meshes = document.meshes || [];
    assert.deepEqual(meshes.map((m) => m.name), faced.map((i) => "element " + i));
    for (const [k, mesh] of meshes.entries()) {
      assert.equal(mesh.primitives.length, 1);
      const positions = document.accessors[mesh.primitives[0].attributes.POSITION];
      assert.equal(positions.count, info.elements[faced[k]].vertices, mesh.name + " vertex count");
    }
    const stored = document.extras.kvxStoredSequence;
    assert.equal(stored.rootElement, info.rootElement);
    assert.deepEqual(stored.links, info.links.map((l) => [l.front, l.back]));
    results.push(report.info);
  }
  return results;
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kvx-export-"));
  const models = ["CUBE.KVX", "HOUSE.KVX", "SHIP.KVX", "CROSS.KVX", "WARP.KVX"].map((name) => [
    path.join(samples, name),
    null,
  ]);
  const made = (name) => {
    const file = path.join(scratch, name.toUpperCase() + ".KVX");
    execFileSync(helper, ["model", name, file]);
    return file;
  };
  // A sequenced model keeps real links in its extras.
  const sequencedHouse = path.join(scratch, "SHOUSE.KVX");
  assert.equal(kvx(["sequence", "-q", path.join(samples, "HOUSE.KVX"), "-o", sequencedHouse]).status, 0);
  models.push([sequencedHouse, null]);
  models.push([made("cone"), null]);
  models.push([made("mixed"), "elements 1 (plane only), 2 (two nodes), 3 (one node)"]);
  models.push([made("faceless"), "elements 0 (plane only), 1 (two nodes)"]);
  let failed = 0;
  for (const [model, leftOut] of models) {
    try {
      const [text, binary] = await checkModel(scratch, model, leftOut);
      console.log("ok     " + path.basename(model) + ": " + text.drawCallCount + " draw calls, " + binary.totalTriangleCount + " triangles");
    } catch (error) {
      ++failed;
      console.log("FAILED " + path.basename(model) + "\n  " + String(error.stack || error).split("\n").slice(0, 8).join("\n  "));
    }
  }
  fs.rmSync(scratch, { recursive: true, force: true });
  return failed === 0 ? 0 : 1;
}

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error);
    process.exit(1);
  }
);
