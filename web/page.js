// The page around the game: the Module the game's script starts from, the launch screen, the
// backup panel, and window.ballclimb for the player's backups and the tests.
"use strict";

const timings = {firstFrame: null};

// A 3x screen would cost nine times the pixels of a 1x one for a picture the eye can hardly tell
// from a 2x one: the canvas is drawn at most at this many pixels per CSS pixel.
// (?maxPixelRatio=N overrides it, for measuring.)
const maxPixelRatio = Number(new URLSearchParams(location.search).get("maxPixelRatio")) || 2;

var Module = {
  canvas: document.getElementById("canvas"),
  maxPixelRatio,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onFirstFrame() {
    timings.firstFrame = performance.now();
    document.getElementById("launch").classList.add("gone");
  },
  // A notice over the top of the game, gone when tapped.
  showNotice(text) {
    const notice = document.getElementById("notice");
    notice.textContent = text;
    notice.hidden = false;
  },
  showMessage(text) {
    const box = document.getElementById("message");
    box.textContent = text;
    box.classList.add("shown");
    document.getElementById("launch").classList.add("gone");
    document.getElementById("backup-open").hidden = true;  // no progress of this tab's to back up
  },
};

window.ballclimb = {
  timings,
  // The progress as one JSON text, the form `ballclimb --dump-store` prints.
  exportProgress() { return Module.ccall("ballclimb_export_progress", "string", [], []); },
  // Replaces the progress with a text of that form, checked in full first. "" when it was
  // imported (the page then reloads to play on it), else what is wrong with it.
  // The text goes to the game as its bytes, whole (a NUL inside is refused with the rest, as the
  // desktop refuses it) and on the game's heap, never its small stack; a text longer than a
  // backup may hold is refused by its length before it is copied at all.
  importProgress(json) {
    const text = typeof json === "string" ? json : JSON.stringify(json);
    const bytes = new TextEncoder().encode(text);
    const fits = bytes.length <= Module.ccall("ballclimb_import_limit", "number", [], []);
    const at = fits ? Module._malloc(Math.max(bytes.length, 1)) : 0;
    let said;
    try {
      if (at) Module.HEAPU8.set(bytes, at);
      said = Module.ccall("ballclimb_import_progress", "string", ["number", "number"], [at, bytes.length]);
    } finally {
      if (at) Module._free(at);
    }
    if (said === "") setTimeout(() => location.reload(), 0);
    return said;
  },
  // For the tests: the scene on screen (2 the main menu, 3 the game, -1 none: the game not
  // loaded yet, or not playing in this tab), the presses taken, and where an object of the scene
  // is, in CSS pixels of the page (null when it is not there or not active).
  scene: () => (Module.ccall ? Module.ccall("ballclimb_scene", "number", [], []) : -1),
  presses: () => Module.ccall("ballclimb_presses", "number", [], []),
  // The autoplay bot plays as "tapper", "novice", "casual" or "expert", or stops with "".
  autoplay: (player) => Module.ccall("ballclimb_autoplay", "string", ["string"], [player]),
  pointOf(name) {
    const text = Module.ccall("ballclimb_object_point", "string", ["string"], [name]);
    if (!text) return null;
    const [x, y] = text.split(" ").map(Number), canvas = Module.canvas, box = canvas.getBoundingClientRect();
    return {x: box.left + x * box.width / canvas.width, y: box.top + y * box.height / canvas.height};
  },
  frameMs: () => Module.frameMs || [],
  // How long each save to the browser's storage took, to its end and within the frame.
  saveMs: () => (Module.lasting && Module.lasting.saveMs) || [],
  snapshotMs: () => (Module.lasting && Module.lasting.snapshotMs) || [],
};

document.getElementById("notice").onclick = (event) => { event.currentTarget.hidden = true; };

// The backup panel.
(() => {
  const panel = document.getElementById("backup"), said = document.getElementById("backup-said");
  document.getElementById("backup-open").onclick = () => { said.textContent = ""; panel.classList.add("shown"); };
  document.getElementById("backup-close").onclick = () => panel.classList.remove("shown");
  document.getElementById("backup-save").onclick = () => {
    const file = new Blob([window.ballclimb.exportProgress() + "\n"], {type: "application/json"});
    const link = document.createElement("a");
    link.href = URL.createObjectURL(file);
    link.download = "ballclimb-progress-" + new Date().toISOString().slice(0, 10) + ".json";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    said.textContent = "Saved.";
  };
  document.getElementById("backup-file").onchange = async (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (!file) return;
    if (!confirm("Replace the progress in this browser with the one in " + file.name + "?")) return;
    const problem = window.ballclimb.importProgress(await file.text());
    said.textContent = problem === "" ? "Restored; starting again." : "Not restored: " + problem;
  };
})();

// Keep the progress when the browser runs short of space.
if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
// (The offline copy, the service worker, is registered by the loader once the game runs.)
