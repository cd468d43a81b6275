// kvx view: a model drawn on a canvas by the painter's algorithm, in the
// order its sequence gives from the current eye.
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("kvx-model").textContent);
  // Non-finite numbers travel as the strings "NaN", "Infinity", "-Infinity".
  const num = (v) => (typeof v === "string" ? Number(v) : v);

  const elements = data.elements.map((e, index) => ({
    index,
    form: e.form,
    vertices: e.vertices.map((v) => v.map(num)),
    nodes: e.nodes,
    normal: e.plane.slice(0, 3).map(num),
    distance: num(e.plane[3]),
  }));
  const n = elements.length;
  const core = new Set(data.core);

  const FRONT = [0.56, 0.71, 0.9];
  const BACK = [0.8, 0.76, 0.62];
  const WARNING = [0.93, 0.13, 0.09];
  const OUTLINE = "rgb(26, 28, 33)";
  const STEP_OUTLINE = "rgb(230, 120, 0)";

  // The painter's walk, step for step as the library's: at each element the
  // side of its plane away from the eye, then the element, then the side
  // facing the eye. An eye on the plane counts as in front; a link out of
  // range or an element reached twice stops the walk.
  function signedDistance(e, p) {
    return e.normal[2] * p[2] + e.normal[1] * p[1] + e.normal[0] * p[0] + e.distance;
  }

  function linkName(task) {
    if (task.parent < 0) return "the root element";
    return "the " + (task.viaFront ? "front" : "back") + " link of element " + task.parent;
  }

  function walk(sequence, eye) {
    const order = [];
    if (n === 0) return { order, problem: "" };
    const noLink = sequence.noLink;
    if (sequence.root === noLink) return { order, problem: "no root element is stored" };
    const entered = new Array(n).fill(false);
    const stack = [{ draw: false, element: sequence.root, parent: -1, viaFront: false }];
    while (stack.length > 0) {
      const task = stack.pop();
      if (task.draw) {
        order.push(task.element);
        continue;
      }
      if (task.element < 0 || task.element >= n) {
        return {
          order,
          problem: linkName(task) + " is " + task.element + ", out of range for " + n + " elements",
        };
      }
      if (task.element >= sequence.links.length) {
        return { order, problem: "element " + task.element + " has no link pair" };
      }
      if (entered[task.element]) {
        return {
          order,
          problem: "element " + task.element + " is reached again through " + linkName(task),
        };
      }
      entered[task.element] = true;
      const [frontLink, backLink] = sequence.links[task.element];
      const eyeInFront = !(signedDistance(elements[task.element], eye) < 0);
      const nearLink = eyeInFront ? frontLink : backLink;
      const farLink = eyeInFront ? backLink : frontLink;
      if (nearLink !== noLink) {
        stack.push({ draw: false, element: nearLink, parent: task.element, viaFront: eyeInFront });
      }
      stack.push({ draw: true, element: task.element, parent: -1, viaFront: false });
      if (farLink !== noLink) {
        stack.push({ draw: false, element: farLink, parent: task.element, viaFront: !eyeInFront });
      }
    }
    let missing = 0;
    let first = 0;
    for (let i = n - 1; i >= 0; --i) {
      if (!entered[i]) {
        ++missing;
        first = i;
      }
    }
    if (missing === 0) return { order, problem: "" };
    return {
      order,
      problem:
        missing +
        (missing === 1 ? " element is" : " elements are") +
        " not reached from the root (element " +
        first +
        (missing === 1 ? ")" : " first)"),
    };
  }

  // The camera of kvx render: z up, yaw about z from the -y side, pitch
  // above the xy plane, looking at the centre of the vertices' box.
  const box = (function () {
    let low = null;
    let high = null;
    for (const e of elements) {
      for (const v of e.vertices) {
        if (low === null) {
          low = v.slice();
          high = v.slice();
        }
        for (let a = 0; a < 3; ++a) {
          low[a] = Math.min(low[a], v[a]);
          high[a] = Math.max(high[a], v[a]);
        }
      }
    }
    if (low === null) low = high = [0, 0, 0];
    const centre = [0, 1, 2].map((a) => (low[a] + high[a]) / 2);
    const half = [0, 1, 2].map((a) => high[a] - centre[a]);
    return { centre, radius: Math.max(Math.hypot(half[0], half[1], half[2]), 1) };
  })();

  const view = { yaw: data.view.yaw, pitch: data.view.pitch, distance: 3 * box.radius };
  // Closer than this some vertex could be behind the eye.
  const MIN_DISTANCE = 1.05;
  const MAX_DISTANCE = 60;

  function camera() {
    const yaw = (view.yaw * Math.PI) / 180;
    const pitch = (view.pitch * Math.PI) / 180;
    const toEye = [Math.sin(yaw) * Math.cos(pitch), -Math.cos(yaw) * Math.cos(pitch), Math.sin(pitch)];
    const c = box.centre;
    const eye = [0, 1, 2].map((a) => c[a] + toEye[a] * view.distance);
    const forward = toEye.map((t) => -t);
    const right = [Math.cos(yaw), Math.sin(yaw), 0];
    const up = [
      right[1] * forward[2] - right[2] * forward[1],
      right[2] * forward[0] - right[0] * forward[2],
      right[0] * forward[1] - right[1] * forward[0],
    ];
    return { eye, forward, right, up, eyePoint: eye.map(Math.fround) };
  }

  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

  const canvas = document.getElementById("view");
  const ctx = canvas.getContext("2d");
  let width = 0;
  let height = 0;

  function toScreen(cam, p) {
    const d = [p[0] - cam.eye[0], p[1] - cam.eye[1], p[2] - cam.eye[2]];
    const depth = dot(d, cam.forward);
    // At the starting distance the model's sphere fills nine tenths of the shorter side.
    const focal = 0.45 * Math.min(width, height) * Math.sqrt(8);
    return [width / 2 + (focal * dot(d, cam.right)) / depth, height / 2 - (focal * dot(d, cam.up)) / depth];
  }

  function shadeOf(e, cam) {
    const len = Math.hypot(e.normal[0], e.normal[1], e.normal[2]);
    if (!isFinite(len) || len === 0) return { facesEye: true, brightness: 0.75 };
    const normal = e.normal.map((c) => c / len);
    const facesEye = !(dot(e.normal, cam.eye) + e.distance < 0);
    const toEye = cam.forward.map((f) => -f);
    let light = [0, 1, 2].map((a) => -0.35 * cam.right[a] + 0.55 * cam.up[a] + 0.75 * toEye[a]);
    const l = Math.hypot(light[0], light[1], light[2]);
    light = light.map((c) => c / l);
    const lit = dot(normal, light) * (facesEye ? 1 : -1);
    return { facesEye, brightness: 0.45 + 0.55 * Math.max(0, lit) };
  }

  function rgb(c, brightness) {
    const b = (x) => Math.round(255 * Math.min(1, x * brightness));
    return "rgb(" + b(c[0]) + ", " + b(c[1]) + ", " + b(c[2]) + ")";
  }

  // The order the current eye gives, or index order when there is no sequence.
  function currentOrder(cam) {
    if (data.sequence === null) return { order: elements.map((e) => e.index), problem: "" };
    return walk(data.sequence, cam.eyePoint);
  }

  const stepInput = document.getElementById("step");
  const countOutput = document.getElementById("count");
  const tip = document.getElementById("tip");
  const planeInput = document.getElementById("plane");
  stepInput.max = String(n);
  stepInput.value = String(n);

  let frame = { order: [], problem: "", drawn: [], colours: {}, screens: {} };

  function tracePath(points) {
    ctx.beginPath();
    ctx.moveTo(points[0][0], points[0][1]);
    for (let i = 1; i < points.length; ++i) ctx.lineTo(points[i][0], points[i][1]);
  }

  function drawElement(e, cam, points) {
    const base = core.has(e.index) ? WARNING : null;
    if (points.length === 0) return null;
    if (points.length <= 2) {
      // A point or a line has no face to shade.
      const colour = rgb(base || FRONT, 0.8);
      if (points.length === 1) {
        ctx.beginPath();
        ctx.arc(points[0][0], points[0][1], 3, 0, 2 * Math.PI);
        ctx.fillStyle = colour;
        ctx.fill();
      } else {
        tracePath(points);
        ctx.strokeStyle = colour;
        ctx.lineWidth = 3;
        ctx.stroke();
      }
      return colour;
    }
    const shade = shadeOf(e, cam);
    const colour = rgb(base || (shade.facesEye ? FRONT : BACK), shade.brightness);
    tracePath(points);
    ctx.closePath();
    ctx.fillStyle = colour;
    ctx.fill();
    ctx.strokeStyle = OUTLINE;
    ctx.lineWidth = 1;
    ctx.stroke();
    return colour;
  }

  // The k-th element's plane: a translucent disc around the element (seen
  // edge-on it is a line), as wide as the model.
  function drawPlane(e, cam) {
    const nn = dot(e.normal, e.normal);
    if (!isFinite(nn) || nn === 0) return;
    let centre;
    if (e.vertices.length > 0) {
      centre = [0, 1, 2].map((a) => e.vertices.reduce((s, v) => s + v[a], 0) / e.vertices.length);
    } else {
      centre = box.centre;
    }
    const off = (dot(e.normal, centre) + e.distance) / nn;
    centre = centre.map((c, a) => c - off * e.normal[a]);
    const unit = e.normal.map((c) => c / Math.sqrt(nn));
    const helper = Math.abs(unit[0]) < 0.9 ? [1, 0, 0] : [0, 1, 0];
    let u = [
      unit[1] * helper[2] - unit[2] * helper[1],
      unit[2] * helper[0] - unit[0] * helper[2],
      unit[0] * helper[1] - unit[1] * helper[0],
    ];
    const ul = Math.hypot(u[0], u[1], u[2]);
    u = u.map((c) => c / ul);
    const v = [
      unit[1] * u[2] - unit[2] * u[1],
      unit[2] * u[0] - unit[0] * u[2],
      unit[0] * u[1] - unit[1] * u[0],
    ];
    const r = box.radius;
    const points = [];
    for (let i = 0; i < 48; ++i) {
      const t = (2 * Math.PI * i) / 48;
      const p = [0, 1, 2].map((a) => centre[a] + r * (Math.cos(t) * u[a] + Math.sin(t) * v[a]));
      points.push(toScreen(cam, p));
    }
    tracePath(points);
    ctx.closePath();
    ctx.fillStyle = "rgba(230, 120, 0, 0.14)";
    ctx.fill();
    ctx.strokeStyle = "rgba(230, 120, 0, 0.6)";
    ctx.lineWidth = 1.5;
    ctx.stroke();
  }

  function draw() {
    const cam = camera();
    const walked = currentOrder(cam);
    const k = Math.min(Number(stepInput.value), walked.order.length);
    ctx.setTransform(window.devicePixelRatio || 1, 0, 0, window.devicePixelRatio || 1, 0, 0);
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, width, height);
    ctx.lineJoin = "round";
    const next = { order: walked.order, problem: walked.problem, drawn: [], colours: {}, screens: {} };
    for (let i = 0; i < k; ++i) {
      const e = elements[walked.order[i]];
      const points = e.vertices.map((p) => toScreen(cam, p));
      const colour = drawElement(e, cam, points);
      next.drawn.push(e.index);
      next.colours[e.index] = colour;
      next.screens[e.index] = points;
    }
    if (k > 0) {
      const e = elements[walked.order[k - 1]];
      const points = next.screens[e.index];
      if (points.length > 0) {
        tracePath(points);
        if (points.length > 2) ctx.closePath();
        ctx.strokeStyle = STEP_OUTLINE;
        ctx.lineWidth = 3;
        ctx.stroke();
      }
      if (planeInput.checked) drawPlane(e, cam);
    }
    frame = next;
    countOutput.textContent =
      k + " of " + walked.order.length + " drawn" + (k > 0 ? ", last: element " + walked.order[k - 1] : "");
    showNotice(walked.problem);
  }

  const notice = document.getElementById("notice");
  function showNotice(walkProblem) {
    const lines = [];
    if (data.notice) lines.push(data.notice);
    if (walkProblem) lines.push("the sequence cannot be walked from this eye: " + walkProblem);
    notice.hidden = lines.length === 0;
    notice.textContent = "";
    if (core.size > 0) {
      const swatch = document.createElement("span");
      swatch.className = "swatch";
      notice.appendChild(swatch);
    }
    notice.appendChild(document.createTextNode(lines.join("; ")));
  }

  function resize() {
    const rect = canvas.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    width = rect.width;
    height = rect.height;
    canvas.width = Math.max(1, Math.round(width * dpr));
    canvas.height = Math.max(1, Math.round(height * dpr));
    draw();
  }

  // The last drawn element under a point: the one the eye sees there.
  function pick(x, y) {
    for (let i = frame.drawn.length - 1; i >= 0; --i) {
      const index = frame.drawn[i];
      const points = frame.screens[index];
      if (points.length > 2 ? inside(points, x, y) : near(points, x, y)) return index;
    }
    return -1;
  }

  function inside(points, x, y) {
    let odd = false;
    for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
      const [xi, yi] = points[i];
      const [xj, yj] = points[j];
      if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) odd = !odd;
    }
    return odd;
  }

  function near(points, x, y) {
    if (points.length === 0) return false;
    const [a, b] = [points[0], points[points.length - 1]];
    const dx = b[0] - a[0];
    const dy = b[1] - a[1];
    const len2 = dx * dx + dy * dy;
    const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((x - a[0]) * dx + (y - a[1]) * dy) / len2));
    return Math.hypot(a[0] + t * dx - x, a[1] + t * dy - y) <= 4;
  }

  function describe(index) {
    const e = elements[index];
    const place = frame.order.indexOf(index);
    const plane = e.normal.concat([e.distance]).map((c) => +c.toPrecision(6));
    return (
      "element " + index + (core.has(index) ? " (cannot be ordered)" : "") +
      "\nform: " + e.form +
      "\nvertices: " + e.vertices.length +
      (e.nodes.length > 0 ? "\nnodes: " + e.nodes.join(" ") : "") +
      "\nplane: normal (" + plane.slice(0, 3).join(", ") + "), distance " + plane[3] +
      "\ndrawn " + (place + 1) + " of " + frame.order.length
    );
  }

  let drag = null;
  canvas.addEventListener("pointerdown", (ev) => {
    drag = { x: ev.clientX, y: ev.clientY };
    canvas.setPointerCapture(ev.pointerId);
    canvas.style.cursor = "grabbing";
  });
  canvas.addEventListener("pointerup", (ev) => {
    drag = null;
    canvas.releasePointerCapture(ev.pointerId);
    canvas.style.cursor = "grab";
  });
  canvas.addEventListener("pointermove", (ev) => {
    const rect = canvas.getBoundingClientRect();
    const x = ev.clientX - rect.left;
    const y = ev.clientY - rect.top;
    if (drag) {
      view.yaw -= (ev.clientX - drag.x) * 0.5;
      view.pitch = Math.max(-89, Math.min(89, view.pitch + (ev.clientY - drag.y) * 0.5));
      drag = { x: ev.clientX, y: ev.clientY };
      tip.hidden = true;
      draw();
      return;
    }
    const index = pick(x, y);
    tip.hidden = index < 0;
    if (index >= 0) {
      tip.textContent = describe(index);
      tip.style.left = x + 14 + "px";
      tip.style.top = y + 14 + "px";
    }
  });
  canvas.addEventListener("pointerleave", () => (tip.hidden = true));
  canvas.addEventListener(
    "wheel",
    (ev) => {
      ev.preventDefault();
      const factor = Math.exp(ev.deltaY * 0.001);
      view.distance = Math.max(MIN_DISTANCE * box.radius, Math.min(MAX_DISTANCE * box.radius, view.distance * factor));
      draw();
    },
    { passive: false }
  );

  function setStep(k) {
    stepInput.value = String(Math.max(0, Math.min(n, k)));
    draw();
  }
  stepInput.addEventListener("input", draw);
  planeInput.addEventListener("change", draw);
  document.getElementById("first").addEventListener("click", () => setStep(0));
  document.getElementById("back").addEventListener("click", () => setStep(Number(stepInput.value) - 1));
  document.getElementById("forward").addEventListener("click", () => setStep(Number(stepInput.value) + 1));
  document.getElementById("last").addEventListener("click", () => setStep(n));
  window.addEventListener("resize", resize);

  document.getElementById("title").textContent = data.title;
  document.title = data.title + " - kvx view";
  resize();

  // For scripts and tests: what the page drew and from where.
  window.kvxView = {
    order: () => frame.order.slice(),
    problem: () => frame.problem,
    drawn: () => frame.drawn.slice(),
    colour: (index) => frame.colours[index] || null,
    eye: () => camera().eyePoint,
    view: () => Object.assign({}, view),
    setView: (v) => {
      Object.assign(view, v);
      draw();
    },
    setStep,
    // A model point in canvas CSS pixels from the current eye.
    project: (p) => toScreen(camera(), p),
    describe,
    draw,
  };
})();
