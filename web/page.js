// The page around the game: the Module the game's script starts from, the launch screen, the
// backup file's download and picker (the game's settings have the rows), and window.ballclimb
// for the player's backups and the tests.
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
  // A notice over the top of the game, gone when tapped. One that comes while another shows is
  // added below it (at the start, a set-aside entry and a damaged store may both have a word).
  showNotice(text) {
    const notice = document.getElementById("notice");
    const shown = !notice.hidden && notice.textContent !== "";
    if (shown && notice.textContent.split("\n\n").includes(text)) return;
    notice.textContent = shown ? notice.textContent + "\n\n" + text : text;
    notice.hidden = false;
  },
  showMessage(text) {
    const box = document.getElementById("message");
    box.textContent = text;
    box.classList.add("shown");
    document.getElementById("launch").classList.add("gone");
  },
  // The tab that was turned away takes over once the other has closed.
  hideMessage() {
    document.getElementById("message").classList.remove("shown");
  },
  // The device's backups (platform/web/web_device.cpp), from the rows of the game's settings.
  saveBackup(text) { saveBackupFile(text); },
  restoreBackup() { pickBackupFile(); },
  // A recorded game, from the buttons of its playback: a file to keep, and a link that plays it.
  saveReplay(text) { saveReplayFile(text); },
  shareReplay(text) { shareReplayLink(text).catch((e) => Module.showNotice("The link was not shared: " + e)); },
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
  // The autoplay bot plays as one of the players --autoplay takes ("tapper", "novice", ...), or stops with "".
  autoplay: (player) => Module.ccall("ballclimb_autoplay", "string", ["string"], [player]),
  pointOf(name) {
    const text = Module.ccall("ballclimb_object_point", "string", ["string"], [name]);
    if (!text) return null;
    const [x, y] = text.split(" ").map(Number), canvas = Module.canvas, box = canvas.getBoundingClientRect();
    return {x: box.left + x * box.width / canvas.width, y: box.top + y * box.height / canvas.height};
  },
  // A recorded game's link as the share button makes it, and the game line of the last
  // playback that ended ("" before one ended), as `ballclimb --replay` prints it.
  replayLink: (text) => replayLink(text),
  playbackEnd: () => Module.ccall("ballclimb_playback_end", "string", [], []),
  sharedLinks: [],  // the links shared or copied, in order
  frameMs: () => Module.frameMs || [],
  // How long each save to the browser's storage took, to its end and within the frame.
  saveMs: () => (Module.lasting && Module.lasting.saveMs) || [],
  snapshotMs: () => (Module.lasting && Module.lasting.snapshotMs) || [],
};

document.getElementById("notice").onclick = (event) => { event.currentTarget.hidden = true; };

// A backup: the progress as a file the browser downloads, and a file the player picks put in
// its place, checked in full (the page reloads to play on it; the next page says so).
function saveBackupFile(text) {
  const file = new Blob([text + "\n"], {type: "application/json"});
  const link = document.createElement("a");
  link.href = URL.createObjectURL(file);
  link.download = "ballclimb-progress-" + new Date().toISOString().slice(0, 10) + ".json";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

function pickBackupFile() {
  const input = document.createElement("input");
  input.type = "file";
  input.accept = ".json,application/json";
  pickBackupFile.input = input;  // held until a file is picked
  input.onchange = async () => {
    const file = input.files[0];
    if (!file) return;
    if (!confirm("Replace the progress in this browser with the one in " + file.name + "?")) return;
    let problem;
    try {
      problem = window.ballclimb.importProgress(await file.text());
    } catch (e) {
      problem = String(e);
    }
    if (problem === "") {
      try { sessionStorage.setItem("ballclimb-restored", file.name); } catch (e) {}
      Module.showNotice("Backup restored; starting again.");
    } else {
      Module.showNotice("Backup not restored: " + problem);
    }
  };
  input.click();
}

// A recorded game rides in the link's fragment, which no server sees: "#replay=" and the
// recording's text compressed (deflate-raw) in base64url.
const replayFragment = "#replay=";

async function replayLink(text) {
  const packed = new Response(new Blob([text]).stream().pipeThrough(new CompressionStream("deflate-raw")));
  const bytes = new Uint8Array(await packed.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  const code = btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  return location.origin + location.pathname + replayFragment + code;
}

async function replayFromFragment(fragment) {
  const code = fragment.slice(replayFragment.length).replace(/-/g, "+").replace(/_/g, "/");
  const binary = atob(code + "=".repeat((4 - code.length % 4) % 4));
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  const unpacked = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
  return new Uint8Array(await new Response(unpacked).arrayBuffer());
}

function saveReplayFile(text) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], {type: "text/plain"}));
  link.download = "ballclimb-run-" + new Date().toISOString().slice(0, 10) + ".replay";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// The system's share sheet where there is one, else the link copied.
async function shareReplayLink(text) {
  const url = await replayLink(text);
  window.ballclimb.sharedLinks.push(url);
  if (typeof navigator.share === "function") {
    try {
      await navigator.share({title: "Ballclimb", text: "Watch my Ballclimb run", url});
      return;
    } catch (e) {
      if (e && e.name === "AbortError") return;  // the player closed the sheet
    }
  }
  await navigator.clipboard.writeText(url);
  Module.showNotice("Link to this run copied.");
}

// A link with a recorded game plays it once the game runs, on a store in memory: nothing of the
// progress kept in this browser changes. The fragment goes, so that a reload plays the game.
(() => {
  if (!location.hash.startsWith(replayFragment)) return;
  const fragment = location.hash;
  history.replaceState(history.state, "", location.pathname + location.search);
  replayFromFragment(fragment).then((bytes) => {
    const start = () => {
      if (typeof Module._ballclimb_scene !== "function" || window.ballclimb.scene() < 0) {
        setTimeout(start, 100);
        return;
      }
      const at = Module._malloc(Math.max(bytes.length, 1));
      let said;
      try {
        Module.HEAPU8.set(bytes, at);
        said = Module.ccall("ballclimb_watch", "string", ["number", "number"], [at, bytes.length]);
      } finally {
        Module._free(at);
      }
      if (said !== "") Module.showNotice("This run cannot be played: " + said);
    };
    start();
  }, (e) => Module.showNotice("This link holds no run that can be played (" + e + ")."));
})();

(() => {
  let restored = null;
  try {
    restored = sessionStorage.getItem("ballclimb-restored");
    sessionStorage.removeItem("ballclimb-restored");
  } catch (e) {}
  if (restored) Module.showNotice("Backup restored from " + restored + ".");
})();

// Android's Back in a browser tab does what Escape does on a desktop: it pauses a game in play,
// continues a paused one, closes a panel. The page keeps a history entry of its own for it (one
// made after the player's first touch or key: a browser skips entries made before any); a Back
// takes it, and the game says whether it kept the Back. Kept, the entry is made again; on a menu
// with nothing open, the Back goes on out of the page.
(() => {
  let entry = false;
  const keepEntry = () => {
    if (entry) return;
    entry = true;
    history.pushState({ballclimb: "back"}, "");
  };
  for (const kind of ["pointerdown", "keydown"]) addEventListener(kind, keepEntry, {capture: true});
  addEventListener("popstate", () => {
    if (!entry) return;
    entry = false;
    const kept = typeof Module._ballclimb_back === "function" && Module.ccall("ballclimb_back", "number", [], []);
    if (kept) keepEntry();
    else history.back();
  });
})();

// The game is drawn upright; a phone held sideways is asked to turn while a game is on (a hint
// beside the picture that lets every touch through), and full screen asks the browser to hold
// it upright where the browser can.
(() => {
  const turn = document.getElementById("turn");
  const sideways = matchMedia("(orientation: landscape) and (pointer: coarse)");
  setInterval(() => {
    const playing = typeof Module._ballclimb_scene === "function" && window.ballclimb.scene() === 3;
    turn.classList.toggle("shown", playing && sideways.matches);
  }, 250);
  // An installed app that the browser shows in a window of its own, not full screen (the
  // manifest asks for full screen; not every browser gives it): the first tap makes it so.
  if (matchMedia("(display-mode: standalone)").matches && document.fullscreenEnabled) {
    addEventListener("pointerdown", () => {
      if (!document.fullscreenElement) document.documentElement.requestFullscreen({navigationUI: "hide"}).catch(() => {});
    }, {once: true, capture: true});
  }
  document.addEventListener("fullscreenchange", () => {
    if (document.fullscreenElement && screen.orientation && screen.orientation.lock)
      screen.orientation.lock("portrait").catch(() => {});  // refused: a desktop, or not allowed
  });
})();

// (The storage is asked to keep the progress for good by the game, after the first purchase:
// asked at the first visit, a browser would mostly say no. The offline copy, the service
// worker, is registered by the loader once the game runs.)
