// kvx's page: models opened or dropped, their facts, each drawn on a canvas
// by the painter's algorithm in the order its sequence gives from the
// current eye, sequenced in a worker and saved. Written by kvx view with
// one model open, or on its own (kvx.html) with none; without the
// WebAssembly module inside, it only draws the model kvx gave it.
"use strict";
(function () {
  // Non-finite numbers travel as the strings "NaN", "Infinity", "-Infinity".
  const num = (v) => (typeof v === "string" ? Number(v) : v);

  // The model drawn: set by show().
  let data = null;
  let elements = [];
  let n = 0;
  let core = new Set();
  let box = { centre: [0, 0, 0], radius: 1 };

  const FRONT = [0.56, 0.71, 0.9];
  const BACK = [0.8, 0.76, 0.62];
  const WARNING = [0.93, 0.13, 0.09];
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
  // above the xy plane, looking at the centre of the vertices' box. The
  // page model holds the box and the module makes the camera, as kvx render
  // does; this copy is for a page without them (and before the module has
  // started).
  function boxOf(list) {
    let low = null;
    let high = null;
    for (const e of list) {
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
  }

  const view = { yaw: 0, pitch: 0, distance: 3 };
  // Closer than this some vertex could be behind the eye.
  const MIN_DISTANCE = 1.05;
  const MAX_DISTANCE = 60;

  function resetView() {
    view.yaw = data ? data.view.yaw : 0;
    view.pitch = data ? data.view.pitch : 0;
    view.distance = 3 * box.radius;
  }

  function camera(own = walkModule === null) {
    if (!own) {
      const c = box.centre;
      return JSON.parse(walkModule.cameraAt(c[0], c[1], c[2], view.yaw, view.pitch, view.distance));
    }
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

  const $ = (id) => document.getElementById(id);
  const canvas = $("view");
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

  // The order the current eye gives, or index order when there is no sequence:
  // the library's walk through the module once it has started, this page's
  // own copy of it before that and in a page without the module.
  let walkModule = null;
  let walkFor = null;
  let walkText = "";
  function currentOrder(cam, own = walkModule === null) {
    if (data === null) return { order: [], problem: "" };
    if (data.sequence === null) return { order: elements.map((e) => e.index), problem: "" };
    if (own) return walk(data.sequence, cam.eyePoint);
    if (walkFor !== data) {
      walkFor = data;
      walkText = JSON.stringify({ sequence: data.sequence, planes: data.elements.map((e) => e.plane) });
    }
    const [x, y, z] = cam.eyePoint;
    return JSON.parse(walkModule.paintersOrder(walkText, x, y, z));
  }

  const stepInput = $("step");
  const countOutput = $("count");
  const tip = $("tip");
  const stage = $("stage");
  const planeInput = $("plane");
  const orderList = $("order-list");

  let frame = { order: [], problem: "", drawn: [], colours: {}, screens: {} };
  // The theme's colours for the canvas, as the page's style names them (its
  // light or dark set, as the system asks): filled by readPalette().
  const palette = {};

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
    ctx.strokeStyle = palette.outline;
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

  // x, y and z from the current eye in the lower left corner.
  function drawAxes(cam) {
    const origin = [44, height - 44];
    const axes = [
      ["x", [1, 0, 0], palette.axisX],
      ["y", [0, 1, 0], palette.axisY],
      ["z", [0, 0, 1], palette.axisZ],
    ];
    // Farthest first, so that the nearest axis is on top.
    axes.sort((a, b) => dot(a[1], cam.forward) - dot(b[1], cam.forward)).reverse();
    ctx.font = "12px system-ui, sans-serif";
    for (const [name, axis, colour] of axes) {
      const end = [origin[0] + 28 * dot(axis, cam.right), origin[1] - 28 * dot(axis, cam.up)];
      ctx.beginPath();
      ctx.moveTo(origin[0], origin[1]);
      ctx.lineTo(end[0], end[1]);
      ctx.strokeStyle = colour;
      ctx.lineWidth = 2;
      ctx.stroke();
      ctx.fillStyle = colour;
      ctx.fillText(name, end[0] + 3, end[1] + 4);
    }
  }

  function draw() {
    const cam = camera();
    const walked = currentOrder(cam);
    const k = Math.min(Number(stepInput.value), walked.order.length);
    ctx.setTransform(window.devicePixelRatio || 1, 0, 0, window.devicePixelRatio || 1, 0, 0);
    ctx.fillStyle = palette.canvas;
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
    drawLit(cam, next);
    if (data !== null) drawAxes(cam);
    // A new model's list is always made anew (null): two orders can read alike.
    const orderChanged = frame.order === null || frame.order.join() !== next.order.join();
    frame = next;
    countOutput.textContent =
      k + " of " + walked.order.length + " drawn" + (k > 0 ? ", last: element " + walked.order[k - 1] : "");
    showOrderList(orderChanged, k);
    showNotice(walked.problem);
    showTreeStep(k);
    canvas.setAttribute("aria-label", data === null ? "no model drawn" :
      data.title + ": " + countOutput.textContent + ", in " + (data.sequence === null ? "index order" : "painter's order"));
  }

  // The drawing order as a list; choosing a rank draws up to it.
  function showOrderList(changed, k) {
    if (changed) {
      orderList.textContent = "";
      frame.order.forEach((element, i) => {
        const item = document.createElement("li");
        item.textContent = i + 1 + ". element " + element;
        item.dataset.rank = String(i + 1);
        orderList.appendChild(item);
      });
    }
    Array.from(orderList.children).forEach((item, i) => {
      item.classList.toggle("drawn", i < k);
      item.classList.toggle("current", i === k - 1);
    });
  }
  orderList.addEventListener("click", (ev) => {
    const item = ev.target.closest("li");
    if (item) setStep(Number(item.dataset.rank));
  });

  const notice = $("notice");
  function showNotice(walkProblem) {
    const lines = [];
    if (data && data.notice) lines.push(data.notice);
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

  // Pointer events: a mouse, a pen and a finger turn the model alike; two
  // fingers zoom; a tap (no drag) shows the facts a mouse shows on hover.
  const pointers = new Map();
  let drag = null;
  let pinch = 0;
  canvas.addEventListener("pointerdown", (ev) => {
    noteInput(ev.pointerType);
    pointers.set(ev.pointerId, { x: ev.clientX, y: ev.clientY });
    canvas.setPointerCapture(ev.pointerId);
    if (pointers.size === 2) {
      const [p, q] = Array.from(pointers.values());
      pinch = Math.hypot(p.x - q.x, p.y - q.y);
      drag = null;
      return;
    }
    drag = { x: ev.clientX, y: ev.clientY, startX: ev.clientX, startY: ev.clientY, moved: false };
    canvas.style.cursor = "grabbing";
  });
  const endDrag = (ev) => {
    const tap = drag && !drag.moved && ev.type === "pointerup" && ev.pointerType !== "mouse";
    pointers.delete(ev.pointerId);
    drag = null;
    if (pointers.size < 2) pinch = 0;
    if (canvas.hasPointerCapture(ev.pointerId)) canvas.releasePointerCapture(ev.pointerId);
    canvas.style.cursor = "grab";
    if (tap) {
      const rect = canvas.getBoundingClientRect();
      showTipAt(pick(ev.clientX - rect.left, ev.clientY - rect.top), ev.clientX - rect.left, ev.clientY - rect.top);
    }
  };
  canvas.addEventListener("pointerup", endDrag);
  canvas.addEventListener("pointercancel", endDrag);
  canvas.addEventListener("pointermove", (ev) => {
    if (ev.pointerType === "mouse" && pointers.size === 0) noteInput("mouse");
    const rect = canvas.getBoundingClientRect();
    const x = ev.clientX - rect.left;
    const y = ev.clientY - rect.top;
    if (pointers.has(ev.pointerId)) pointers.set(ev.pointerId, { x: ev.clientX, y: ev.clientY });
    if (pinch > 0 && pointers.size === 2) {
      const [p, q] = Array.from(pointers.values());
      const apart = Math.hypot(p.x - q.x, p.y - q.y);
      if (apart > 0) zoomBy(pinch / apart);
      pinch = apart;
      tip.hidden = true;
      return;
    }
    if (drag) {
      if (Math.hypot(ev.clientX - drag.startX, ev.clientY - drag.startY) > 4) drag.moved = true;
      view.yaw -= (ev.clientX - drag.x) * 0.5;
      view.pitch = Math.max(-89, Math.min(89, view.pitch + (ev.clientY - drag.y) * 0.5));
      drag.x = ev.clientX;
      drag.y = ev.clientY;
      tip.hidden = true;
      draw();
      return;
    }
    if (ev.pointerType === "mouse") showTipAt(pick(x, y), x, y);
  });
  canvas.addEventListener("pointerleave", (ev) => {
    if (ev.pointerType === "mouse") tip.hidden = true;
  });
  canvas.addEventListener(
    "wheel",
    (ev) => {
      ev.preventDefault();
      zoomBy(Math.exp(ev.deltaY * 0.001));
    },
    { passive: false }
  );

  function zoomBy(factor) {
    view.distance = Math.max(MIN_DISTANCE * box.radius, Math.min(MAX_DISTANCE * box.radius, view.distance * factor));
    draw();
  }

  // The facts of an element beside the point, kept inside the drawing area:
  // on a narrow screen to the left of the point, or above it, when the
  // right or the bottom has no room.
  function showTipAt(index, x, y) {
    tip.hidden = index < 0;
    if (index < 0) return;
    tip.textContent = describe(index);
    const room = { width: stage.clientWidth, height: stage.clientHeight };
    const w = tip.offsetWidth;
    const h = tip.offsetHeight;
    let left = x + 14;
    let top = y + 14;
    if (left + w > room.width - 4) left = x - 14 - w;
    if (top + h > room.height - 4) top = y - 14 - h;
    tip.style.left = Math.max(4, Math.min(left, room.width - 4 - w)) + "px";
    tip.style.top = Math.max(4, Math.min(top, room.height - 4 - h)) + "px";
  }

  // The hint names the gestures of the input in use: a mouse's, or a
  // finger's (a pen moves as a finger does here).
  const hint = $("hint");
  const HINTS = {
    mouse: "drag to turn, wheel to zoom, hover an element for its facts; ? for the keys",
    touch: "drag to turn, pinch to zoom, tap an element for its facts",
  };
  let inputKind = "";
  function noteInput(pointerType) {
    const kind = pointerType === "mouse" ? "mouse" : "touch";
    if (kind === inputKind) return;
    inputKind = kind;
    hint.textContent = HINTS[kind];
  }
  noteInput(window.matchMedia && window.matchMedia("(hover: none)").matches ? "touch" : "mouse");

  function setStep(k) {
    stepInput.value = String(Math.max(0, Math.min(n, k)));
    draw();
  }
  stepInput.addEventListener("input", draw);
  planeInput.addEventListener("change", draw);
  $("first").addEventListener("click", () => setStep(0));
  $("back").addEventListener("click", () => setStep(Number(stepInput.value) - 1));
  $("forward").addEventListener("click", () => setStep(Number(stepInput.value) + 1));
  $("last").addEventListener("click", () => setStep(n));
  $("reset").addEventListener("click", () => {
    resetView();
    draw();
  });
  window.addEventListener("resize", resize);
  // The keys step as the buttons do, except where a field takes them.
  document.addEventListener("keydown", (ev) => {
    if (ev.ctrlKey || ev.metaKey || ev.altKey) return;
    const target = ev.target;
    if (target && target !== stepInput && (target.tagName === "INPUT" || target.tagName === "TEXTAREA")) return;
    // The models list and the tree have keys of their own.
    if (target && target.closest && target.closest("[data-own-keys]")) return;
    if (helpDialog.open) return;
    if (ev.key === "?") {
      ev.preventDefault();
      openHelp();
      return;
    }
    const turns = { ArrowRight: [-15, 0], ArrowLeft: [15, 0], ArrowUp: [0, 15], ArrowDown: [0, -15] };
    if (ev.shiftKey && ev.key in turns) {
      ev.preventDefault();
      view.yaw += turns[ev.key][0];
      view.pitch = Math.max(-89, Math.min(89, view.pitch + turns[ev.key][1]));
      draw();
      return;
    }
    if (ev.key === "+" || ev.key === "=" || ev.key === "-") {
      ev.preventDefault();
      zoomBy(ev.key === "-" ? 1.25 : 0.8);
      return;
    }
    const k = Number(stepInput.value);
    const steps = { ArrowRight: k + 1, ArrowUp: k + 1, ArrowLeft: k - 1, ArrowDown: k - 1, Home: 0, End: n };
    if (ev.key in steps) {
      ev.preventDefault();
      setStep(steps[ev.key]);
    } else if (ev.key === "r" || ev.key === "R") {
      resetView();
      draw();
    }
  });

  // Draws a page model (as kvx view writes it), or nothing for null.
  function show(model) {
    data = model;
    elements = model
      ? model.elements.map((e, index) => ({
          index,
          form: e.form,
          vertices: e.vertices.map((v) => v.map(num)),
          nodes: e.nodes,
          normal: e.plane.slice(0, 3).map(num),
          distance: num(e.plane[3]),
        }))
      : [];
    n = elements.length;
    core = new Set(model ? model.core : []);
    box = model && model.box ? { centre: model.box.centre, radius: model.box.radius } : boxOf(elements);
    resetView();
    stepInput.max = String(n);
    stepInput.value = String(n);
    frame = { order: null, problem: "", drawn: [], colours: {}, screens: {} };
    $("title").textContent = model ? model.title : "";
    document.title = model ? model.title + " \u2013 " + APP_TITLE : APP_TITLE;
    lit = -1;
    buildTree();
    showWelcome();
    draw();
  }

  // ---- Models opened in the page, through the module ----

  // What the page is, and where to go for the module when it has none.
  const APP_TITLE = $("app-title").textContent;
  const NO_MODULE_WORDS =
    "To open, sequence and save models in the browser, open kvx.html: " +
    "build-web/kvx.html in a build (make web), share/kvxseq/kvx.html where kvxseq is installed, " +
    "or kvx.html beside kvx.exe in the Windows folder.";

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  const embedded = (id) => {
    const text = $(id).textContent.trim();
    return text.startsWith("/*") ? "" : text;
  };

  const moduleText = embedded("kvx-module");
  const wasmText = embedded("kvx-wasm");
  const hasModule = moduleText !== "" && wasmText !== "";
  const timings = { moduleReadyMs: null };
  let kvxCore = null;   // resolves to the module's calls
  let compiled = null;  // the WebAssembly module, compiled once for the page and its workers
  let moduleSource = "";
  if (hasModule) {
    moduleSource = new TextDecoder().decode(decodeBase64(moduleText));
    compiled = WebAssembly.compile(decodeBase64(wasmText));
    const factory = new Function(moduleSource + "\nreturn KvxModule;")();
    kvxCore = compiled.then((wasm) =>
      factory({
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
          return {};
        },
      })
    );
    kvxCore.then((m) => {
      timings.moduleReadyMs = performance.now();
      walkModule = m;
      if (data !== null) draw();
    });
  }

  // The search's worker: the module's script and this function, given the
  // compiled module first and then one model to sequence.
  function workerMain() {
    let given = null;
    const ready = new Promise((resolve) => (given = resolve)).then((wasm) =>
      self.KvxModule({
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
          return {};
        },
      })
    );
    self.onmessage = (ev) => {
      if (ev.data.wasm) {
        given(ev.data.wasm);
        return;
      }
      ready.then((m) => {
        const { name, bytes, timeLimit } = ev.data;
        // For the benchmark: the search again and again, its time summed,
        // since one search may be shorter than the clock's step here.
        let searchMs = 0;
        for (let i = 1; i < (ev.data.repeat || 1); ++i) {
          searchMs += JSON.parse(m.sequenceModel(name, bytes, timeLimit, () => {}).json).milliseconds || 0;
        }
        const run = m.sequenceModel(name, bytes, timeLimit, (text) => self.postMessage({ progress: text }));
        const result = JSON.parse(run.json);
        result.meanMilliseconds = (searchMs + (result.milliseconds || 0)) / (ev.data.repeat || 1);
        self.postMessage({ result, bytes: run.bytes || null });
      });
    };
  }
  let workerUrl = null;
  let spareWorker = null;
  function newWorker() {
    if (workerUrl === null) {
      const source = moduleSource + "\n(" + workerMain.toString() + ")();\n";
      workerUrl = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    }
    const worker = new Worker(workerUrl);
    compiled.then((wasm) => worker.postMessage({ wasm }));
    return worker;
  }
  // One worker is started ahead, so that a search starts at once.
  function takeWorker() {
    const worker = spareWorker || newWorker();
    spareWorker = null;
    setTimeout(() => {
      if (spareWorker === null) spareWorker = newWorker();
    }, 0);
    return worker;
  }

  const entries = [];
  let chosen = -1;
  let search = null; // { entry, worker, started }
  let lastResult = null; // what the last search answered

  const listElement = $("models");
  const message = $("message");
  const progress = $("progress");
  const BAD_STATES = new Set(["damaged", "no sequence", "gave up", "too many elements", "skipped"]);

  function setMessage(text) {
    message.hidden = !text;
    message.textContent = text || "";
  }

  function renderList() {
    listElement.textContent = "";
    entries.forEach((entry, i) => {
      const item = document.createElement("li");
      item.setAttribute("role", "option");
      item.setAttribute("aria-selected", String(i === chosen));
      item.id = "model-" + i;
      item.dataset.index = String(i);
      const name = document.createElement("span");
      name.className = "name";
      name.textContent = entry.name;
      const state = document.createElement("span");
      state.className = "state" + (BAD_STATES.has(entry.state) ? " bad" : "");
      state.textContent = entry.state;
      item.append(name, state);
      listElement.appendChild(item);
    });
    // One stop for the keyboard, the arrows choose (the list box pattern).
    listElement.tabIndex = entries.length > 0 ? 0 : -1;
    if (chosen >= 0 && chosen < entries.length) listElement.setAttribute("aria-activedescendant", "model-" + chosen);
    else listElement.removeAttribute("aria-activedescendant");
    const entry = entries[chosen];
    const busy = search !== null;
    $("sequence").disabled = !hasModule || !entry || !entry.bytes || entry.state === "damaged" || busy;
    $("cancel").hidden = !busy;
    $("save").disabled = !entry || !entry.output;
    $("save-all").disabled = !entries.some((e) => e.output);
  }
  listElement.addEventListener("click", (ev) => {
    const item = ev.target.closest("li");
    if (item) choose(Number(item.dataset.index));
  });
  listElement.addEventListener("keydown", (ev) => {
    if (entries.length === 0 || ev.ctrlKey || ev.metaKey || ev.altKey) return;
    const to = { ArrowDown: chosen + 1, ArrowUp: chosen - 1, Home: 0, End: entries.length - 1 }[ev.key];
    if (to === undefined) return;
    ev.preventDefault();
    choose(Math.max(0, Math.min(entries.length - 1, to)));
    const item = $("model-" + chosen);
    if (item) item.scrollIntoView({ block: "nearest" });
  });

  function showSummary(entry) {
    const summary = $("summary");
    summary.textContent = "";
    const body = $("elements").tBodies[0];
    body.textContent = "";
    const facts = entry && entry.facts;
    // Without facts (a damaged file, a page without the module) no empty headings.
    for (const id of ["summary-heading", "summary", "elements-heading", "elements"]) $(id).hidden = !facts;
    if (!facts) return;
    const rows = [
      ["Texture", facts.texture],
      ["Num Inserts", facts.insertCount],
      ["Num Nodes", facts.nodeCount],
      ["Num Elements", facts.elementCount],
      ["Root Element", facts.rootElement],
    ];
    for (const [term, value] of rows) {
      const dt = document.createElement("dt");
      dt.textContent = term;
      const dd = document.createElement("dd");
      dd.textContent = String(value);
      summary.append(dt, dd);
    }
    for (const e of facts.elements) {
      const row = body.insertRow();
      const warning = e.coplanar
        ? ""
        : "not coplanar: vertex " + e.offPlaneVertex + " is " + +e.offPlaneDistance.toPrecision(6) + " from the plane";
      const cells = [
        e.index,
        e.form,
        e.vertices,
        "(" + e.normal.join(", ") + "), " + e.distance,
        warning,
      ];
      cells.forEach((text, c) => {
        const cell = row.insertCell();
        cell.textContent = String(text);
        if (c === 4 && warning) cell.className = "warn";
      });
    }
  }

  function choose(i) {
    chosen = i;
    const entry = entries[i];
    renderList();
    showSummary(entry);
    setMessage(entry ? entry.message : "");
    // A choice only where the stored sequence can be walked at all.
    const both = entry && entry.storedPage && entry.storedPage.order === "stored" && entry.computedPage;
    $("order-choice").hidden = !both;
    if (both) $(entry.showing === "computed" ? "order-computed" : "order-stored").checked = true;
    show(entry ? pageOf(entry) : null);
  }

  function pageOf(entry) {
    if (entry.showing === "computed" && entry.computedPage) return entry.computedPage;
    return entry.storedPage || entry.computedPage || null;
  }
  for (const id of ["order-stored", "order-computed"]) {
    $(id).addEventListener("change", (ev) => {
      const entry = entries[chosen];
      if (!entry) return;
      entry.showing = ev.target.value;
      show(pageOf(entry));
    });
  }

  // A model's bytes opened by the module: its facts, and its page drawn in
  // its stored order (or in index order, with why).
  async function addModel(name, bytes, page) {
    const entry = { name, bytes, state: "loaded", message: "", facts: null, storedPage: null, computedPage: null,
                    output: null, showing: "stored" };
    if (hasModule) {
      const m = await kvxCore;
      const opened = JSON.parse(m.openModel(name, bytes));
      if (opened.error) {
        entry.state = "damaged";
        entry.message = name + ": " + opened.error;
      } else {
        entry.facts = opened.facts;
        entry.storedPage = opened.page;
        if (opened.tooMany) entry.message = name + ": " + opened.tooMany;
      }
    }
    if (page) {
      // kvx's own page of it: drawn as kvx computed it.
      if (page.order === "computed") {
        entry.computedPage = page;
        entry.showing = "computed";
      } else {
        entry.storedPage = page;
      }
    }
    entries.push(entry);
    return entries.length - 1;
  }

  // Each file read on its own: a folder or a file that cannot be read (gone
  // since it was chosen, or not allowed) gets its line in the list and is
  // skipped, and the rest open. folders: the names a drop knows are folders.
  async function openFiles(files, folders = new Set()) {
    let first = -1;
    for (const file of files) {
      let bytes = null;
      let why = "";
      if (folders.has(file.name)) {
        why = "a folder: drop the models in it instead";
      } else {
        try {
          bytes = new Uint8Array(await file.arrayBuffer());
        } catch (error) {
          why = "cannot be read (" + ((error && error.name) || "error") + "): a folder, or a file moved or removed";
        }
      }
      if (bytes === null) {
        entries.push({ name: file.name, bytes: null, state: "skipped", message: file.name + ": " + why + "; skipped",
                       facts: null, storedPage: null, computedPage: null, output: null, showing: "stored" });
        renderList();
        continue;
      }
      const at = await addModel(file.name, bytes, null);
      if (first < 0) first = at;
    }
    if (first >= 0) choose(first);
    else if (entries.length > 0) choose(entries.length - 1);
    return first;
  }

  $("open-button").addEventListener("click", () => $("open").click());
  $("welcome-open").addEventListener("click", () => $("open").click());
  $("open").addEventListener("change", (ev) => {
    openFiles(Array.from(ev.target.files));
    ev.target.value = "";
  });
  document.addEventListener("dragover", (ev) => {
    ev.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
  document.addEventListener("drop", (ev) => {
    ev.preventDefault();
    document.body.classList.remove("dragging");
    const files = Array.from((ev.dataTransfer && ev.dataTransfer.files) || []);
    if (files.length === 0) return;
    if (!hasModule) {
      setMessage(files.map((f) => f.name).join(", ") + ": not opened: " + NO_MODULE_WORDS);
      return;
    }
    const folders = new Set();
    for (const item of Array.from(ev.dataTransfer.items || [])) {
      const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      if (entry && entry.isDirectory) folders.add(entry.name);
    }
    openFiles(files, folders);
  });

  function timeLimit() {
    const value = Number($("time-limit").value);
    return isFinite(value) && value > 0 ? value : 0;
  }

  function startSearch(repeat = 1) {
    const entry = entries[chosen];
    if (!entry || search !== null) return;
    const worker = takeWorker();
    search = { entry, worker, started: performance.now() };
    entry.state = "sequencing";
    progress.textContent = entry.name + ": searching";
    renderList();
    worker.onmessage = (ev) => {
      if (search === null || search.worker !== worker) return;
      if (ev.data.progress) {
        const seconds = ((performance.now() - search.started) / 1000).toFixed(1);
        progress.textContent = entry.name + ": " + ev.data.progress + ", " + seconds + " s";
        return;
      }
      finishSearch(entry, ev.data.result, ev.data.bytes);
    };
    worker.postMessage({ name: entry.name, bytes: entry.bytes, timeLimit: timeLimit(), repeat });
  }

  function finishSearch(entry, result, bytes) {
    search.worker.terminate();
    search = null;
    const ms = Math.round(result.milliseconds || 0);
    if (result.state === "sequenced") {
      entry.state = "sequenced";
      entry.output = bytes;
      entry.computedPage = result.page;
      entry.showing = "computed";
      entry.message = "";
      progress.textContent = entry.name + ": sequenced, depth " + result.depth + ", " + result.attempts +
        " attempts, " + ms + " ms";
    } else {
      entry.state = result.state === "refused" ? "too many elements" : result.state;
      entry.message = entry.name + ": " + result.error;
      if (result.page) {
        entry.computedPage = result.page;
        entry.showing = "computed";
      }
      progress.textContent = "";
    }
    lastResult = result;
    if (entries[chosen] === entry) choose(chosen);
    else renderList();
  }

  function cancelSearch() {
    if (search === null) return;
    const { entry, worker } = search;
    worker.terminate();
    search = null;
    entry.state = entry.output ? "sequenced" : "loaded";
    progress.textContent = entry.name + ": cancelled";
    renderList();
  }
  $("sequence").addEventListener("click", () => startSearch());
  $("cancel").addEventListener("click", cancelSearch);

  // Saved under the model's own name: where the browser can ask for a
  // place (the file system access API), there; a download otherwise.
  async function saveBytes(name, bytes) {
    if (typeof window.showSaveFilePicker === "function") {
      try {
        const handle = await window.showSaveFilePicker({ suggestedName: name });
        const writable = await handle.createWritable();
        await writable.write(bytes);
        await writable.close();
        return "saved";
      } catch (error) {
        if (error && error.name === "AbortError") return "";
      }
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    return "downloaded";
  }

  // What Save did, in one line: a file written through the browser's save
  // dialog is saved; a download is only handed to the browser, which may
  // still ask where, or refuse, so it is not called saved.
  function savedWords(done) {
    const listed = (how) => done.filter((d) => d[0] === how)
      .map(([, name, size]) => name + ", " + size.toLocaleString("en") + " bytes").join("; ");
    const lines = [];
    if (listed("saved")) lines.push("Saved " + listed("saved"));
    if (listed("downloaded")) lines.push("Handed to the browser's downloads: " + listed("downloaded"));
    return lines.length > 0 ? lines.join(". ") : "Nothing saved";
  }
  $("save").addEventListener("click", () => {
    const entry = entries[chosen];
    if (!entry || !entry.output) return;
    saveBytes(entry.name, entry.output).then((how) => {
      if (how) progress.textContent = savedWords([[how, entry.name, entry.output.length]]);
    });
  });
  $("save-all").addEventListener("click", async () => {
    const done = [];
    for (const entry of entries) {
      if (!entry.output) continue;
      const how = await saveBytes(entry.name, entry.output);
      if (how) done.push([how, entry.name, entry.output.length]);
    }
    progress.textContent = savedWords(done);
  });

  if (!hasModule) {
    $("files").hidden = true;
    const note = $("full-page");
    note.hidden = false;
    note.textContent = "This page draws what kvx computed. " + NO_MODULE_WORDS;
  }

  // ---- What the page says of itself: its title, the welcome, the samples ----

  // The empty drawing area says what the page does and offers a start.
  function showWelcome() {
    $("welcome").hidden = !(data === null && hasModule);
  }

  // The samples the build made with the project's own sample maker, as
  // [{ name, bytes: base64 }]; one click opens and sequences one.
  const samples = hasModule && embedded("kvx-samples") !== "" ? JSON.parse(embedded("kvx-samples")) : [];
  $("samples-line").hidden = samples.length === 0;
  for (const sample of samples) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = sample.name;
    button.dataset.sample = sample.name;
    button.addEventListener("click", () => openSample(sample));
    $("samples").appendChild(button);
  }
  async function openSample(sample) {
    let at = entries.findIndex((e) => e.sample === sample.name);
    if (at < 0) {
      at = await addModel(sample.name, decodeBase64(sample.bytes), null);
      entries[at].sample = sample.name;
    }
    choose(at);
    if (search === null && !entries[at].output && entries[at].state === "loaded") startSearch();
  }

  // ---- The theme: the canvas takes the page's colours ----

  function readPalette() {
    const style = getComputedStyle(document.documentElement);
    const names = [["canvas", "--canvas"], ["outline", "--outline"], ["lit", "--lit"],
                   ["axisX", "--axis-x"], ["axisY", "--axis-y"], ["axisZ", "--axis-z"]];
    for (const [key, name] of names) {
      palette[key] = style.getPropertyValue(name).trim();
    }
  }
  readPalette();
  if (window.matchMedia) {
    window.matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => {
      readPalette();
      draw();
    });
  }

  // ---- Help: the keys and gestures ----

  const helpDialog = $("help-dialog");
  function openHelp() {
    if (!helpDialog.open) helpDialog.showModal();
  }
  $("help-button").addEventListener("click", openHelp);

  // ---- The partition tree, drawn ----
  // The tree is the sequence's own links, as the module or kvx gave them:
  // each node an element, its front link on the left, its back link on the
  // right. Hovering or focusing a node lights its element and its plane; the
  // slider lights the path from the root to the last element drawn.

  let lit = -1;
  let tree = null; // { root, nodes: Map(element -> { parent, side, depth, button, line }) }
  const treeBox = $("tree");
  const treeNote = $("tree-note");
  const coreList = $("core-list");
  // The lines between the nodes, in the page's own svg element (and its namespace).
  const treeLines = $("tree-lines");
  const COLUMN = 32;
  const ROW = 48;

  function buildTree() {
    for (const button of Array.from(treeBox.querySelectorAll("button"))) button.remove();
    treeLines.textContent = "";
    treeLines.setAttribute("width", "0");
    treeLines.setAttribute("height", "0");
    coreList.textContent = "";
    coreList.hidden = true;
    tree = null;
    if (data === null) {
      treeNote.textContent = hasModule ? "Open a model to see how its drawing order is built." : "";
      return;
    }
    if (data.sequence === null) {
      if (core.size > 0) {
        treeNote.textContent = "No tree: no order draws these elements right, whatever the eye (red in the model):";
        coreList.hidden = false;
        for (const element of Array.from(core).sort((a, b) => a - b)) {
          const button = document.createElement("button");
          button.type = "button";
          button.textContent = "element " + element;
          button.dataset.element = String(element);
          litOnHover(button, element);
          coreList.appendChild(button);
        }
      } else {
        treeNote.textContent = "No order stored yet, so no tree" + (hasModule ? ": Sequence finds one." : ".");
      }
      return;
    }
    const { root, links, noLink } = data.sequence;
    const nodes = new Map();
    // In order, front before back: a node's column is its place in that walk.
    let column = 0;
    let deepest = 0;
    const stack = [];
    let at = { element: root, parent: -1, side: "", depth: 0 };
    while (stack.length > 0 || at !== null) {
      while (at !== null && at.element >= 0 && at.element < n && !nodes.has(at.element)) {
        nodes.set(at.element, { parent: at.parent, side: at.side, depth: at.depth, column: -1 });
        stack.push(at);
        const front = (links[at.element] || [noLink, noLink])[0];
        at = front === noLink ? null : { element: front, parent: at.element, side: "front", depth: at.depth + 1 };
      }
      if (stack.length === 0) break;
      const node = stack.pop();
      nodes.get(node.element).column = column++;
      deepest = Math.max(deepest, node.depth);
      const back = (links[node.element] || [noLink, noLink])[1];
      at = back === noLink ? null : { element: back, parent: node.element, side: "back", depth: node.depth + 1 };
    }
    // A model without elements, or a root that names none, has no tree to draw.
    if (!nodes.has(root)) {
      treeNote.textContent = n === 0 ? "The model has no elements, so no tree." : "The stored root names no element, so no tree.";
      return;
    }
    treeNote.textContent =
      "Each node is the element whose plane splits the rest: its front side on the left, its back side on the right.";
    treeLines.setAttribute("width", String(16 + column * COLUMN));
    treeLines.setAttribute("height", String(16 + (deepest + 1) * ROW));
    const place = (node) => [8 + node.column * COLUMN, 8 + node.depth * ROW];
    for (const [element, node] of nodes) {
      const [x, y] = place(node);
      if (node.parent >= 0) {
        const [px, py] = place(nodes.get(node.parent));
        const line = document.createElementNS(treeLines.namespaceURI, "line");
        line.setAttribute("x1", String(px + 14));
        line.setAttribute("y1", String(py + 28));
        line.setAttribute("x2", String(x + 14));
        line.setAttribute("y2", String(y));
        line.setAttribute("class", node.side);
        treeLines.appendChild(line);
        node.line = line;
      }
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = String(element);
      button.dataset.element = String(element);
      button.tabIndex = element === root ? 0 : -1;
      button.style.left = x + "px";
      button.style.top = y + "px";
      const where = node.parent < 0 ? "the root" : "on the " + node.side + " of element " + node.parent;
      button.setAttribute("aria-label", "element " + element + ", " + where);
      button.title = "element " + element + ", " + where;
      button.addEventListener("click", () => {
        const rank = frame.order.indexOf(element);
        if (rank >= 0) setStep(rank + 1);
      });
      litOnHover(button, element);
      treeBox.appendChild(button);
      node.button = button;
    }
    tree = { root, nodes, stepShown: -1 };
    // A root that names no element (a model without any) has no node to show.
    if (nodes.has(root)) reveal(treeBox, nodes.get(root).button, true);
  }

  // Scrolls a box (and only it) so that an element inside it is in view;
  // centred when asked, or when it was out of view.
  function reveal(scroller, item, centre = false) {
    const outside = (at, size, scroll, room) => at < scroll || at + size > scroll + room;
    if (centre || outside(item.offsetLeft, item.offsetWidth, scroller.scrollLeft, scroller.clientWidth)) {
      scroller.scrollLeft = item.offsetLeft - (scroller.clientWidth - item.offsetWidth) / 2;
    }
    if (centre || outside(item.offsetTop, item.offsetHeight, scroller.scrollTop, scroller.clientHeight)) {
      scroller.scrollTop = centre ? 0 : item.offsetTop - (scroller.clientHeight - item.offsetHeight) / 2;
    }
  }

  // Lights an element while its node is hovered or has the focus.
  function litOnHover(button, element) {
    button.addEventListener("pointerenter", () => setLit(element));
    button.addEventListener("pointerleave", () => {
      const focused = document.activeElement;
      setLit(focused && focused.dataset && focused.dataset.element !== undefined ? Number(focused.dataset.element) : -1);
    });
    button.addEventListener("focus", () => setLit(element));
    button.addEventListener("blur", () => setLit(-1));
  }

  function setLit(element) {
    if (element === lit) return;
    lit = element;
    for (const button of document.querySelectorAll("#tree button, #core-list button")) {
      button.classList.toggle("lit", Number(button.dataset.element) === lit);
    }
    draw();
    if (lit < 0 || lit >= n) {
      tip.hidden = true;
      return;
    }
    // Its facts beside it in the drawing, as hovering it there would show.
    const points = elements[lit].vertices.map((p) => toScreen(camera(), p));
    if (points.length === 0) return;
    const x = points.reduce((s, p) => s + p[0], 0) / points.length;
    const y = points.reduce((s, p) => s + p[1], 0) / points.length;
    showTipAt(lit, x, y);
  }

  // The lit element's outline and plane, over the drawing.
  function drawLit(cam, next) {
    next.lit = lit;
    if (lit < 0 || lit >= n) return;
    const e = elements[lit];
    const points = next.screens[lit] || e.vertices.map((p) => toScreen(cam, p));
    if (points.length > 0) {
      tracePath(points);
      if (points.length > 2) ctx.closePath();
      ctx.strokeStyle = palette.lit;
      ctx.lineWidth = 3;
      ctx.setLineDash([6, 3]);
      ctx.stroke();
      ctx.setLineDash([]);
    }
    drawPlane(e, cam);
  }

  // The tree at step k: the nodes drawn so far, and the path to the last.
  function showTreeStep(k) {
    if (tree === null) return;
    const drawn = new Set(frame.order.slice(0, k));
    const path = new Set(treePath(k > 0 ? frame.order[k - 1] : -1));
    for (const [element, node] of tree.nodes) {
      node.button.classList.toggle("drawn", drawn.has(element));
      node.button.classList.toggle("path", path.has(element));
      if (node.button.classList.contains("path") && element === frame.order[k - 1]) {
        node.button.setAttribute("aria-current", "step");
      } else {
        node.button.removeAttribute("aria-current");
      }
      if (node.line) node.line.classList.toggle("path", path.has(element));
    }
    // Only a new step scrolls: lighting a node by hand must not move the tree away.
    if (k === tree.stepShown) return;
    tree.stepShown = k;
    if (k > 0 && tree.nodes.has(frame.order[k - 1])) reveal(treeBox, tree.nodes.get(frame.order[k - 1]).button);
    // Stepped by the keys in the order list: its current line stays in view.
    const current = orderList.children[k - 1];
    if (current && document.activeElement === orderList) reveal(orderList, current);
  }

  // The elements from the root down to one, root first.
  function treePath(element) {
    const path = [];
    if (tree === null) return path;
    for (let at = element; at >= 0 && tree.nodes.has(at) && path.length <= n; at = tree.nodes.get(at).parent) {
      path.push(at);
    }
    return path.reverse();
  }

  // Keys in the tree: up to the parent, left to the front child, right to
  // the back child, down to a child, Home to the root; one tab stop.
  treeBox.addEventListener("keydown", (ev) => {
    if (tree === null || ev.ctrlKey || ev.metaKey || ev.altKey) return;
    const element = Number(ev.target.dataset.element);
    const node = tree.nodes.get(element);
    if (!node) return;
    const childOn = (side) => {
      for (const [e, other] of tree.nodes) if (other.parent === element && other.side === side) return e;
      return -1;
    };
    let to;
    if (ev.key === "ArrowUp") to = node.parent;
    else if (ev.key === "ArrowLeft") to = childOn("front");
    else if (ev.key === "ArrowRight") to = childOn("back");
    else if (ev.key === "ArrowDown") to = childOn("front") >= 0 ? childOn("front") : childOn("back");
    else if (ev.key === "Home") to = tree.root;
    else if (ev.key === "Escape") {
      ev.target.blur();
      return;
    } else return;
    ev.preventDefault();
    if (to === undefined || to < 0) return;
    const next = tree.nodes.get(to).button;
    node.button.tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
    next.scrollIntoView({ block: "nearest", inline: "nearest" });
  });

  buildTree();
  showWelcome();

  resize();
  // kvx view's model, when it wrote this page: open at once.
  const given = JSON.parse($("kvx-model").textContent);
  const givenFile = embedded("kvx-file");
  if (given !== null) {
    if (hasModule && givenFile !== "") {
      addModel(given.title, decodeBase64(givenFile), given).then(choose);
    } else {
      entries.push({ name: given.title, bytes: null, state: "loaded", message: "", facts: null, storedPage: null,
                     computedPage: null, output: null, showing: "stored" });
      show(given);
      chosen = 0;
    }
  }

  // For scripts and tests: what the page drew and from where.
  window.kvxView = {
    order: () => frame.order.slice(),
    // The walk from the current eye by the module and by the page's own copy.
    walks: () => ({ module: walkModule && currentOrder(camera(), false), own: currentOrder(camera(), true) }),
    // The module's camera and the page's own, on the page model's box and on the page's.
    cameras: () => ({
      module: walkModule && camera(false),
      own: camera(true),
      box,
      ownBox: boxOf(elements),
    }),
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
    step: () => Number(stepInput.value),
    // A model point in canvas CSS pixels from the current eye.
    project: (p) => toScreen(camera(), p),
    describe,
    draw,
    // The element the eye sees at a canvas point (-1: none).
    elementAt: (x, y) => pick(x, y),
    // The element lit from the tree (-1: none), and the tree's nodes.
    lit: () => frame.lit === undefined ? -1 : frame.lit,
    treePath: () => treePath(Number(stepInput.value) > 0 ? frame.order[Number(stepInput.value) - 1] : -1),
  };
  // The models in the page: their states, and the module's start.
  window.kvxPage = {
    hasModule,
    ready: () => (kvxCore ? kvxCore.then(() => true) : Promise.resolve(false)),
    timings,
    models: () => entries.map((e) => ({ name: e.name, state: e.state, message: e.message })),
    chosen: () => chosen,
    searching: () => search !== null,
    lastResult: () => lastResult,
    // The chosen model's search run repeat times in one worker (bench/).
    benchSearch: (repeat) => startSearch(repeat),
  };
})();
